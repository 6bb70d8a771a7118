#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# One busy code against everyone else: LOOPS clients send to one code as fast as they are
# answered while another user sends to another code every 50 ms. Prints the busy code's rate
# and the other user's send latency, first with the server idle and then under the load.
#   bench/busy_code.py SERVER_BINARY sqlite|postgresql://… [SECONDS] [LOOPS]
# Loopback only; the server is started here and stopped at the end. For PostgreSQL give a
# database of its own: the server sets up its schema there.
import http.client
import json
import shutil
import sys
import tempfile
import threading
import time

from server_process import start_server

server, store = sys.argv[1], sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
loops = int(sys.argv[4]) if len(sys.argv) > 4 else 36
key = "sb_publishable_thrumletLocalDevelopmentKey0001"
data = tempfile.mkdtemp(prefix="thrumlet-busy.")
arguments = [server, "--listen", "127.0.0.1:0", "--rpc-per-minute", "1000000000"]
arguments += ["--data", data] if store == "sqlite" else ["--database", store]
process, port = start_server(arguments, f"{data}/server.log")


class Client:
    def __init__(self):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)

    def send(self, code, sender):
        body = {"p_code": code, "p_sender": sender, "p_from": "B", "p_pattern": "tap"}
        self.connection.request("POST", "/rest/v1/rpc/send_thump", json.dumps(body),
                                {"apikey": key, "Content-Type": "application/json"})
        response = self.connection.getresponse()
        response.read()
        return response.status


def other_user(until):
    client, latencies = Client(), []
    while time.time() < until:
        sent = time.time()
        client.send("OTHERCODE", "other")
        latencies.append((time.time() - sent) * 1000)
        time.sleep(0.05)
    latencies.sort()
    return latencies


def busy(index, until, counts):
    client = Client()
    while time.time() < until:
        counts[index] += client.send("BUSYCODE", f"busy{index % 8}") == 204


def percentile(values, fraction):
    return values[min(len(values) - 1, int(len(values) * fraction))]


idle = other_user(time.time() + 3)
counts = [0] * loops
until = time.time() + seconds
threads = [threading.Thread(target=busy, args=(i, until, counts)) for i in range(loops)]
for thread in threads:
    thread.start()
time.sleep(1)  # the load is on
loaded = other_user(until)
for thread in threads:
    thread.join()
print(f"{loops} loops on one code: {sum(counts) / seconds:.0f} calls/s stored; another code's "
      f"send p50 {percentile(idle, 0.5):.1f} ms idle, under the load p50 "
      f"{percentile(loaded, 0.5):.1f} ms, p90 {percentile(loaded, 0.9):.1f} ms "
      f"({len(loaded)} sends)")
process.terminate()
process.wait()
shutil.rmtree(data)
