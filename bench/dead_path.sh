#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How long the app's relay takes to say "Offline" once its server stops answering, and to say
# "Connected" again once it answers, with the heartbeat and reconnect timings the app ships.
#   bench/dead_path.sh [rounds]
# The dead path is a server frozen with SIGSTOP: the kernel still accepts and acknowledges,
# so TCP never reports a failure, as on a path whose far end went away silently. Each round
# freezes it at another phase of the 25 s heartbeat for 45 s. The client is `thrumlet
# --listen` of this build (THRUMLET_BENCH_APP, default build/ci); THRUMLET_BENCH_BEFORE=/path
# to an older thrumlet adds it. Loopback only; every wait is bounded.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
freeze=45
app=${THRUMLET_BENCH_APP:-build/ci/src/main/thrumlet}
server=${THRUMLET_BENCH_SERVER:-build/ci/server/thrumlet-server}
work=$(mktemp -d /tmp/thrumlet-dead-path.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Lines of the client with the time they came, in seconds since the epoch.
stamped() { while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done; }
# The time of the first line matching $2 in file $1 after time $3, waiting up to $4 s.
line_after() {
    local file=$1 pattern=$2 after=$3 wait=$4 found
    for _ in $(seq $((wait * 10))); do
        found=$(awk -v after="$after" -v pattern="$pattern" '$1 > after && index($0, pattern) {print $1; exit}' "$file")
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}

measure() { # label, client binary
    local label=$1 client=$2
    "$server" --listen 127.0.0.1:0 --data "$work/data-$label" >"$work/server-$label.log" 2>&1 &
    local server_pid=$!
    pids+=("$server_pid")
    for _ in $(seq 100); do grep -q 'listening on' "$work/server-$label.log" && break; sleep 0.1; done
    local port
    port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/server-$label.log" | cut -d: -f2)
    mkdir -p "$work/home-$label/thrumlet"
    printf 'url=http://127.0.0.1:%s\n' "$port" >"$work/home-$label/thrumlet/backend.conf"
    # Through a process substitution, so that $! is the client itself.
    XDG_CONFIG_HOME="$work/home-$label" QT_QPA_PLATFORM=offscreen \
        "$client" --listen DEADPATH > >(stamped >"$work/client-$label.log") 2>&1 &
    pids+=($!)
    line_after "$work/client-$label.log" "status: Connected" 0 30 >/dev/null
    for round in $(seq "$rounds"); do
        # Another phase of the heartbeat each round.
        sleep $((round * 7 % 25 + 1))
        local frozen offline thawed connected
        frozen=$(date +%s.%N)
        kill -STOP "$server_pid"
        if offline=$(line_after "$work/client-$label.log" "status: Offline" "$frozen" "$freeze"); then
            sleep "$(awk -v f="$frozen" -v n="$(date +%s.%N)" -v s="$freeze" 'BEGIN {d = s - (n - f); print (d > 0 ? d : 0)}')"
        else
            offline=
        fi
        thawed=$(date +%s.%N)
        kill -CONT "$server_pid"
        if [ -n "$offline" ]; then
            connected=$(line_after "$work/client-$label.log" "status: Connected" "$thawed" 120 || true)
            awk -v label="$label" -v r="$round" -v f="$frozen" -v o="$offline" -v t="$thawed" -v c="$connected" \
                'BEGIN { printf "dead path %s, round %d: \"Offline\" %.1f s after the freeze; ", label, r, o - f;
                         if (c == "") printf "not \"Connected\" within 120 s of the thaw\n";
                         else printf "\"Connected\" %.1f s after the thaw\n", c - t }'
        else
            echo "dead path $label, round $round: still \"Connected\" after $freeze s frozen (the path was dead all along)"
        fi
    done
}

echo "machine: $(nproc) cores, $(uname -r)"
measure after "$app"
[ -n "${THRUMLET_BENCH_BEFORE:-}" ] && measure before "$THRUMLET_BENCH_BEFORE"
exit 0
