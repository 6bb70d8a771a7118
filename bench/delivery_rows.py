#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Write amplification through delivery marks, as a hostile client on one address would try it:
# 500 thumps on one code, then for SECONDS an ack_thumps of all 500 ids under a new p_me each
# call. Prints how much the mailbox grew and another user's send latency afterwards.
#   bench/delivery_rows.py SERVER_BINARY sqlite|postgresql://… [SECONDS]
# Loopback only; the server is started here and stopped at the end.
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

server, store = sys.argv[1], sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
key = "sb_publishable_thrumletLocalDevelopmentKey0001"
data = tempfile.mkdtemp(prefix="thrumlet-rows.")
arguments = [server, "--listen", "127.0.0.1:0", "--rpc-per-minute", "1000000000"]
arguments += ["--data", data] if store == "sqlite" else ["--database", store]
process = subprocess.Popen(arguments, stdout=subprocess.PIPE, text=True)
port = int(process.stdout.readline().split("listening on 127.0.0.1:")[1].split()[0])
connection = http.client.HTTPConnection("127.0.0.1", port)


def rpc(function, body):
    connection.request("POST", "/rest/v1/rpc/" + function, json.dumps(body),
                       {"apikey": key, "Content-Type": "application/json"})
    response = connection.getresponse()
    return response.status, response.read()


def size():
    if store == "sqlite":
        return sum(os.path.getsize(os.path.join(data, name)) for name in os.listdir(data))
    query = "select pg_total_relation_size('public.thump_deliveries')"
    return int(subprocess.check_output(["psql", store, "-Atc", query]).decode())


for _ in range(500):
    rpc("send_thump", {"p_code": "ROWSCODE", "p_sender": "desk", "p_from": "D", "p_pattern": "tap"})
ids = [row["id"] for row in json.loads(rpc("peek_thumps", {"p_code": "ROWSCODE", "p_me": "tv"})[1])]
before, start = size(), time.time()
calls = stored = refused = 0
while time.time() - start < seconds:
    status, _ = rpc("ack_thumps", {"p_code": "ROWSCODE", "p_me": f"made-up-{calls}", "p_ids": ids})
    calls += 1
    stored += status == 204
    refused += status == 429
time.sleep(1)
grown = size() - before
latencies = []
for i in range(50):
    sent = time.time()
    rpc("send_thump", {"p_code": "OTHERCODE", "p_sender": f"o{i % 3}", "p_from": "O", "p_pattern": "tap"})
    latencies.append((time.time() - sent) * 1000)
latencies.sort()
print(f"{calls} calls in {seconds:.0f} s ({stored} answered 204, {refused} 429): the mailbox grew "
      f"{grown / 1e6:.1f} MB; another user's send p50 {latencies[25]:.1f} ms")
process.terminate()
process.wait()
shutil.rmtree(data)
