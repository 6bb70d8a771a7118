#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Sends whose answer is lost and that are sent again, as the app does: each under an id of its
# own, dropped without reading its answer, then once more; to a server that takes no id (404
# PGRST202), both go without one. Prints how many thumps the mailbox holds afterwards.
#   bench/retried_send.py SERVER_BINARY sqlite|postgresql://… [SENDS]
# Loopback only; the server is started here and stopped at the end.
import http.client
import json
import shutil
import socket
import sys
import tempfile
import time

from server_process import start_server
import uuid

server, store = sys.argv[1], sys.argv[2]
sends = int(sys.argv[3]) if len(sys.argv) > 3 else 20
key = "sb_publishable_thrumletLocalDevelopmentKey0001"
data = tempfile.mkdtemp(prefix="thrumlet-retry.")
arguments = [server, "--listen", "127.0.0.1:0"]
arguments += ["--data", data] if store == "sqlite" else ["--database", store]
process, port = start_server(arguments, f"{data}/server.log")


def request(function, body):
    payload = json.dumps(body).encode()
    return (f"POST /rest/v1/rpc/{function} HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: {key}\r\n"
            f"Content-Type: application/json\r\nContent-Length: {len(payload)}\r\n\r\n"
            ).encode() + payload


def rpc(function, body):
    connection = http.client.HTTPConnection("127.0.0.1", port)
    connection.request("POST", "/rest/v1/rpc/" + function, json.dumps(body),
                       {"apikey": key, "Content-Type": "application/json"})
    response = connection.getresponse()
    return response.status, response.read()


def lose_answer(function, body):
    # Sent whole, then the socket goes with the answer unread: reset, as on a dropped network.
    with socket.create_connection(("127.0.0.1", port)) as lost:
        lost.sendall(request(function, body))
        time.sleep(0.2)
        lost.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")


probe = {"p_code": "PROBECODE", "p_sender": "desk", "p_from": "D", "p_pattern": "tap"}
status, body = rpc("send_thump", dict(probe, p_id=str(uuid.uuid4())))
named = not (status == 404 and b"PGRST202" in body)
for _ in range(sends):
    thump = {"p_code": "RETRYCODE", "p_sender": "desk", "p_from": "D", "p_pattern": "tap"}
    if named:
        thump["p_id"] = str(uuid.uuid4())
    lose_answer("send_thump", thump)
    rpc("send_thump", thump)
stored = len(json.loads(rpc("peek_thumps", {"p_code": "RETRYCODE", "p_me": "tv"})[1]))
print(f"{sends} sends, each retried after a lost answer ({'with' if named else 'without'} an id):"
      f" {stored} thumps stored")
process.terminate()
process.wait()
shutil.rmtree(data)
