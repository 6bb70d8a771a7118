#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wake-ups and memory of the app while nothing happens: one paired code, joined on a local
# thrumlet-server, nobody else on the channel.
#   bench/idle_app.sh [seconds] [build dir]    (defaults: 60, build/release)
# Prints the context switches of the app's threads over the window (each one is a wake-up)
# and the resident memory at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/release}
app=$build/src/main/thrumlet
server=$build/server/thrumlet-server
[ -x "$server" ] || server=build/ci/server/thrumlet-server

work=$(mktemp -d)
cleanup() { kill "${app_pid:-}" "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

"$server" --listen 127.0.0.1:0 --data "$work/data" --key bench-key >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/server.out" && break; sleep 0.05; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.out")

mkdir -p "$work/config/thrumlet"
printf 'url=http://127.0.0.1:%s\nkey=bench-key\n' "$port" >"$work/config/thrumlet/backend.conf"
printf '[General]\npeople="@ByteArray([{\\"code\\":\\"BENCH1\\"}])"\nloginItemOffered=true\nwelcomeShown=true\n' \
    >"$work/config/thrumlet/thrumlet.conf"

XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    DISPLAY= "$app" >"$work/app.out" 2>&1 &
app_pid=$!
sleep 5
if [ "$(ss -Htn state established "( dport = :$port )" | wc -l)" -lt 1 ]; then
    echo "the app is not connected to the server:"; cat "$work/app.out"; exit 1
fi

# perf counts every thread, also those that end during the window; without perf, the sum of
# the context switches of the threads alive at both ends stands in.
switches() { cat /proc/"$app_pid"/task/*/status | awk '/ctxt_switches/ {s += $2} END {print s}'; }
before=$(switches)
if perf stat -e context-switches,task-clock -p "$app_pid" -- sleep "$seconds" 2>"$work/perf.txt"; then
    grep -E "context-switches|task-clock" "$work/perf.txt" | sed 's/^ */perf: /'
else
    sleep "$seconds"
    after=$(switches)
    echo "context switches in ${seconds} s: $((after - before))"
fi
echo "threads at the end: $(ls /proc/"$app_pid"/task | wc -l)"
grep -E "VmRSS|VmHWM" /proc/"$app_pid"/status
