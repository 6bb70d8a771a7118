#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# What a TLS connection costs the server before its handshake is done, and what the server
# keeps once such connections are gone. Rounds of COUNT connections each, held, then closed:
# silent ones (no byte sent), ones stopped inside their ClientHello, ones with the handshake
# done and idle; and silent ones to the same server without TLS for comparison. Prints the
# resident memory per held connection and the server's resident size after each round closed.
#   bench/tls_memory.py SERVER_BINARY [COUNT]
# Loopback only; the servers are started here and stopped at the end.
import os
import resource
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time

from server_process import start_server

server = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
work = tempfile.mkdtemp(prefix="thrumlet-tls-memory.")
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                "subjectAltName=IP:127.0.0.1", "-keyout", f"{work}/key.pem", "-out",
                f"{work}/cert.pem"], check=True, capture_output=True)


def start(tls):
    arguments = [server, "--listen", "127.0.0.1:0", "--data", f"{work}/data-{tls}",
                 "--max-connections-per-ip", str(count * 2), "--idle-timeout", "600"]
    if tls:
        arguments += ["--tls-cert", f"{work}/cert.pem", "--tls-key", f"{work}/key.pem"]
    return start_server(arguments, f"{work}/server-{tls}.log")


def rss_kib(process):
    with open(f"/proc/{process.pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def settled(process):
    # Resident size once it stops changing: the server has taken in or let go of everything.
    last = rss_kib(process)
    for _ in range(50):
        time.sleep(0.2)
        now = rss_kib(process)
        if abs(now - last) < 64:
            return now
        last = now
    return last


def client_hello():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    try:
        context.wrap_bio(incoming, outgoing).do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def connect(port, greeting, handshake):
    sockets = []
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    for _ in range(count):
        plain = socket.create_connection(("127.0.0.1", port))
        if handshake:
            sockets.append(context.wrap_socket(plain))
            continue
        if greeting:
            plain.sendall(greeting)
        sockets.append(plain)
    return sockets


def round_of(process, port, name, greeting=b"", handshake=False):
    before = settled(process)
    sockets = connect(port, greeting, handshake)
    held = settled(process)
    for held_socket in sockets:
        held_socket.close()
    after = settled(process)
    print(f"  {name}: {(held - before) / count:.1f} KiB per connection held, "
          f"{after / 1024:.1f} MiB resident after all closed")


hello = client_hello()
print(f"{count} connections a round; resident sizes from /proc")
tls, tls_port = start(True)
print(f"TLS server: {rss_kib(tls) / 1024:.1f} MiB resident at start")
round_of(tls, tls_port, "silent")
round_of(tls, tls_port, f"ClientHello cut at {len(hello) // 2} of {len(hello)} bytes",
         hello[:len(hello) // 2])
round_of(tls, tls_port, "handshake done, idle", handshake=True)
round_of(tls, tls_port, "silent again")
tls.terminate()
tls.wait()
plain, plain_port = start(False)
print(f"plain server: {rss_kib(plain) / 1024:.1f} MiB resident at start")
round_of(plain, plain_port, "silent")
plain.terminate()
plain.wait()
shutil.rmtree(work)
