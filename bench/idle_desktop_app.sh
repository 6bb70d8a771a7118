#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wake-ups per second and resident memory of the idle desktop app, with the menu window
# closed and then open, on a private Xvfb display with a tray and a local server.
#   bench/idle_desktop_app.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-20}
work=$(mktemp -d /tmp/thrumlet-idle.XXXXXX)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
trayer --edge top --align right --width 10 --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)

"$build/server/thrumlet-server" --listen 127.0.0.1:0 --data "$work/server" >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/server.log" && break; sleep 0.05; done
port=$(grep -o '127.0.0.1:[0-9]*' "$work/server.log" | cut -d: -f2)
mkdir -p "$work/config/thrumlet"
printf 'url=http://127.0.0.1:%s\n' "$port" >"$work/config/thrumlet/backend.conf"
# Nothing but loopback: the update check goes to a closed local port.
printf 'feed=http://127.0.0.1:9/latest.json\n' >"$work/config/thrumlet/updates.conf"
printf '[General]\nwelcomeShown=true\npeople=@ByteArray([{\\"code\\":\\"BENCH1\\",\\"name\\":\\"Bench\\"}])\n' \
    >"$work/config/thrumlet/thrumlet.conf"

XDG_CONFIG_HOME="$work/config" "$build/src/main/thrumlet" >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")
sleep 5

switches() {
    local total=0 n
    for task in /proc/"$app"/task/*/status; do
        n=$(awk '/ctxt_switches/ {s += $2} END {print s}' "$task")
        total=$((total + n))
    done
    echo "$total"
}
measure() {
    local before after
    before=$(switches)
    sleep "$seconds"
    after=$(switches)
    printf '%-12s %6.1f wake-ups/s  %6d kB resident  %d threads\n' "$1" \
        "$(awk -v n=$((after - before)) -v s="$seconds" 'BEGIN {print n / s}')" \
        "$(awk '/VmRSS/ {print $2}' /proc/"$app"/status)" \
        "$(ls /proc/"$app"/task | wc -l)"
}

measure "menu closed"
icon=$(xdotool search --classname thrumlet | while read -r w; do
    geometry=$(xdotool getwindowgeometry "$w" | awk '/Geometry/ {print $2}')
    [ "$geometry" = "22x22" ] && echo "$w"
done | head -n1)
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + 11)) $((Y + 11)) click 1
sleep 2
measure "menu open"
