#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Click to sound between two desktop apps paired on one code: on a private Xvfb display with a
# tray, a session bus and a PulseAudio of their own with a null sink per app, and a
# thrumlet-server on loopback. The sender's menu window is opened, its heart clicked
# (bench/thrumlet-felt-latency), and the receiver's sink recorded; the receiver counts as
# active, since the clicks are input on the display both apps share.
#   bench/felt_latency.sh [build-dir] [rounds]      (defaults: build/release, 10)
# THRUMLET_BENCH_DELAY_MS=40 adds a second pass with a delaying proxy between each app and the
# server, adding that many milliseconds to each direction of each link
# (bench/thrumlet-delaying-proxy), and prints how many one-way trips the path took.
# THRUMLET_BENCH_CPUS=4-7 pins every process to those cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rounds=${2:-10}
delay_ms=${THRUMLET_BENCH_DELAY_MS:-0}
app=$build/src/main/thrumlet
server=$build/server/thrumlet-server
# The timing tools may come from another build than the apps (THRUMLET_BENCH_TOOLS=dir), so
# that an older app can be measured with today's tools.
tools=${THRUMLET_BENCH_TOOLS:-$build/bench}
felt=$tools/thrumlet-felt-latency
proxy=$tools/thrumlet-delaying-proxy
[ -x "$felt" ] || { echo "$felt is missing (configure with -DTHRUMLET_BUILD_BENCH=ON)" >&2; exit 1; }
pin=()
[ -z "${THRUMLET_BENCH_CPUS:-}" ] || pin=(taskset -c "$THRUMLET_BENCH_CPUS")

export THRUMLET_TEST_RUN_DIR
THRUMLET_TEST_RUN_DIR=$(mktemp -d /tmp/thrumlet-felt.XXXXXX)
work=$THRUMLET_TEST_RUN_DIR
service_cleanups=()
cleanup() {
    for ((i = ${#service_cleanups[@]} - 1; i >= 0; i--)); do eval "${service_cleanups[i]}" || true; done
    rm -rf "$work"
}
trap cleanup EXIT
for service in xvfb dbus; do
    # shellcheck source=/dev/null
    source "tests/services/$service.sh"
done
export DBUS_SESSION_BUS_ADDRESS=$THRUMLET_TEST_DBUS_ADDRESS

# One sound server, one null sink per app; the receiver's monitor is what is heard.
pulse_home=$work/pulse-home
mkdir -p "$pulse_home/runtime"
chmod 700 "$pulse_home/runtime"
HOME=$pulse_home XDG_RUNTIME_DIR=$pulse_home/runtime XDG_CONFIG_HOME=$pulse_home/config \
    "${pin[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=sender" \
    --load="module-null-sink sink_name=receiver" >"$pulse_home/log" 2>&1 &
service_cleanups+=("kill $! 2>/dev/null")
export PULSE_SERVER=unix:$pulse_home/runtime/pulse/native
for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done

trayer --edge top --align right --width 10 --height 24 --SetDockType true >/dev/null 2>&1 &
service_cleanups+=("kill $! 2>/dev/null")

"${pin[@]}" "$server" --listen 127.0.0.1:0 --data "$work/server" --key bench-key \
    >"$work/server.log" 2>&1 &
service_cleanups+=("kill $! 2>/dev/null")
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.05; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")

# The port an app talks to (sets through): the server's, or a delaying proxy's in front of it.
through=
route() {
    through=$port
    [ "$2" = 0 ] && return
    "${pin[@]}" "$proxy" "$port" "$2" >"$work/proxy-$1.log" 2>&1 &
    service_cleanups+=("kill $! 2>/dev/null")
    for _ in $(seq 100); do grep -q "listening on" "$work/proxy-$1.log" && break; sleep 0.05; done
    through=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/proxy-$1.log")
}

# Both apps hold the same code; each plays into its own sink. A fresh configuration home for
# each pass, so that nothing waits from the pass before.
app_pids=()
start_app() {
    local name=$1 home=$work/config-$1-$2 code
    code=FELT$(printf %02d $(($2 % 100)))
    route "$name" "$2"
    mkdir -p "$home/thrumlet"
    printf 'url=http://127.0.0.1:%s\nkey=bench-key\n' "$through" >"$home/thrumlet/backend.conf"
    printf 'feed=http://127.0.0.1:9/latest.json\n' >"$home/thrumlet/updates.conf"
    printf '[General]\npeople="@ByteArray([{\\"code\\":\\"%s\\"}])"\nloginItemOffered=true\nwelcomeShown=true\n' \
        "$code" >"$home/thrumlet/thrumlet.conf"
    XDG_CONFIG_HOME=$home PULSE_SINK=$name "${pin[@]}" "$app" >"$work/app-$name-$2.log" 2>&1 &
    app_pids+=("$!")
    service_cleanups+=("kill $! 2>/dev/null")
}

# One pass with `1` ms added to each direction; prints the rounds and sets median.
median=
pass() {
    start_app receiver "$1"
    start_app sender "$1"
    # Joined, presence exchanged and the first calls answered.
    sleep 5
    XDG_CONFIG_HOME=$work/config-sender-$1 "$app" --open
    echo "delay added to each direction of each link: $1 ms"
    echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    "${pin[@]}" "$felt" receiver.monitor "$rounds" | tee "$work/pass-$1.txt"
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    median=$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' "$work/pass-$1.txt")
    kill "${app_pids[@]}" 2>/dev/null || true
    wait "${app_pids[@]}" 2>/dev/null || true
    app_pids=()
}

pass 0
direct=$median
[ "$delay_ms" = 0 ] && exit 0
pass "$delay_ms"
awk -v direct="$direct" -v delayed="$median" -v delay="$delay_ms" 'BEGIN {
    printf "click to sound: %.1f ms on loopback, %.1f ms with %d ms each way: %.1f one-way trips on the path\n",
        direct, delayed, delay, (delayed - direct) / delay }'
