#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release configuration and runs the app, with a local thrumlet-server (embedded
# SQLite mailbox) on the app's default address for as long as the app runs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release
cmake --build --preset release

listening() { (exec 3<>/dev/tcp/127.0.0.1/54321) 2>/dev/null; }
if ! listening; then
    build/release/server/thrumlet-server >/dev/null &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do listening && break; sleep 0.1; done
fi
build/release/src/main/thrumlet "$@"
