# SPDX-License-Identifier: MIT
# Starts a thrumlet-server for the bench scripts, its output in a file so that it never waits
# for a reader, and returns it with the port it listens on.
import subprocess
import time


def start_server(arguments, log_path):
    log = open(log_path, "w")
    process = subprocess.Popen(arguments, stdout=log, stderr=subprocess.STDOUT)
    for _ in range(300):
        with open(log_path) as text:
            for line in text:
                if "listening on 127.0.0.1:" in line:
                    return process, int(line.split("listening on 127.0.0.1:")[1].split()[0])
        if process.poll() is not None:
            break
        time.sleep(0.1)
    process.kill()
    raise SystemExit(f"the server did not start: {open(log_path).read()}")
