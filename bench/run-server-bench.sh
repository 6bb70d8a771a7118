#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks of thrumlet-server on loopback, with the figures docs/performance.md quotes.
#   bench/run-server-bench.sh [peers|held|doorbell|mailbox|cluster|storm|all]
# "peers" compares thrumlet-server with mosquitto and nginx + nchan, started here on loopback,
# and prints the table with ratios; THRUMLET_BENCH_BEFORE=/path/to/thrumlet-server adds an
# older build as a column. THRUMLET_BENCH_SERVER=/path runs another build instead of this one.
# Every load is bounded in count and time, targets 127.0.0.0/8 only and stops by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHRUMLET_BUILD_APP=OFF \
    -DTHRUMLET_BUILD_TESTS=OFF -DTHRUMLET_BUILD_BENCH=ON >/dev/null
cmake --build "$build" >/dev/null
server_binary=${THRUMLET_BENCH_SERVER:-$build/server/thrumlet-server}
load=$build/bench/thrumlet-bench

work=$(mktemp -d /tmp/thrumlet-bench.XXXXXX)
service_cleanups=()
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    for ((i = ${#service_cleanups[@]} - 1; i >= 0; i--)); do eval "${service_cleanups[i]}" || true; done
    rm -rf "$work"
}
trap cleanup EXIT

start_server() {
    local binary="${server_under_test:-$server_binary}" unlimited=()
    # The load comes from one address and uses far more codes and devices than any person
    # would.
    "$binary" --help | grep -q -- --codes-per-hour && unlimited=(--codes-per-hour 1000000)
    "$binary" --help | grep -q -- --devices-per-hour && unlimited+=(--devices-per-hour 1000000)
    "$binary" --listen "${listen:-127.0.0.1:0}" "${unlimited[@]}" "$@" >"$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
        grep -q 'listening on' "$work/server.log" 2>/dev/null && break
        sleep 0.1
    done
    port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/server.log" | cut -d: -f2)
}
stop_server() {
    kill -TERM "$server_pid"
    wait "$server_pid" || true
    server_pid=
}
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$server_pid/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
ticks_per_second=$(getconf CLK_TCK)

echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), $(uname -r)"

held() {
    # Five load processes, each from 20 source addresses of its own, 4 100 sockets each:
    # 20 500 in all, more than the server's descriptor limit allows, so the last ones must be
    # refused while the others stay served. Default per-address limits apply.
    local processes=5 per_process=4100 hold_seconds=90 measure_seconds=50
    start_server --data "$work/held"
    echo "held: server descriptor limit $(awk '/Max open files/ {print $4}' "/proc/$server_pid/limits")"
    local rss_before
    rss_before=$(rss_kib)
    local pids=()
    for p in $(seq 0 $((processes - 1))); do
        "$load" hold --port "$port" --connections "$per_process" --addresses 20 \
            --first-address $((p * 20)) --seconds "$hold_seconds" --heartbeat 25 --tag "$p" \
            >"$work/hold-$p.log" 2>&1 &
        pids+=($!)
    done
    for _ in $(seq 600); do
        [ "$(cat "$work"/hold-*.log 2>/dev/null | grep -c 'all .* connected')" -eq "$processes" ] && break
        sleep 0.1
    done
    sleep 2
    local open rss_after ticks_before ticks_after
    open=$(ls "/proc/$server_pid/fd" | wc -l)
    rss_after=$(rss_kib)
    ticks_before=$(cpu_ticks)
    sleep "$measure_seconds"
    ticks_after=$(cpu_ticks)
    wait "${pids[@]}" || true
    cat "$work"/hold-*.log | grep -v 'all .* connected'
    local joined
    joined=$(cat "$work"/hold-*.log | grep -o 'joined [0-9]*' | awk '{s += $2} END {print s}')
    awk -v joined="$joined" -v open="$open" -v before="$rss_before" -v after="$rss_after" \
        -v ticks=$((ticks_after - ticks_before)) -v hz="$ticks_per_second" -v secs="$measure_seconds" \
        'BEGIN {
            printf "held: %d joined sockets (%d descriptors open), server RSS %.1f MiB -> %.1f MiB: %.2f KiB per connection\n",
                   joined, open, before / 1024, after / 1024, (after - before) / joined;
            printf "held: server CPU while holding (heartbeats every 25 s): %.1f%% of one core, %.2f us per connection per second\n",
                   100 * ticks / hz / secs, 1e6 * ticks / hz / secs / joined;
        }'
    stop_server
}

doorbell() {
    # THRUMLET_BENCH_DATA=/dev/shm puts the mailbox on tmpfs, to tell the disk's share apart.
    local data
    data=$(mktemp -d "${THRUMLET_BENCH_DATA:-$work}/doorbell.XXXXXX")
    service_cleanups+=("rm -rf '$data'")
    start_server --data "$data" --rpc-per-minute 10000000
    "$load" doorbell --port "$port" --rate 1000 --seconds 10 --clients 32
    stop_server
}

mailbox() {
    start_server --data "$work/mailbox" --rpc-per-minute 10000000
    echo -n "sqlite "
    "$load" mailbox --port "$port" --seconds 10 --clients 16 --tag s
    stop_server
    export THRUMLET_TEST_RUN_DIR=$work THRUMLET_TEST_PG_FSYNC=on
    # shellcheck source=/dev/null
    source tests/services/postgres.sh
    start_server --database "$THRUMLET_TEST_PG_URL" --rpc-per-minute 10000000 --store-threads 8
    echo -n "postgresql "
    "$load" mailbox --port "$port" --seconds 10 --clients 16 --tag p
    stop_server
}

# One node against three nodes that share one Redis, all on the same PostgreSQL: held
# sockets (each on a channel of its own, so each is one Redis subscription) and doorbells
# sent through one node to a member on another; CPU of every process involved. PostgreSQL
# runs without fsync here: the disk's share is what the mailbox figures show, and this is
# about what Redis adds.
cluster() {
    export THRUMLET_TEST_RUN_DIR=$work THRUMLET_TEST_PG_FSYNC=off
    # shellcheck source=/dev/null
    source tests/services/postgres.sh
    # shellcheck source=/dev/null
    source tests/services/redis.sh
    local redis_pid
    redis_pid=$(cat "$redis_dir/redis.pid")
    local sockets=3000 hold_seconds=40 rate=200 seconds=10
    local common=(--database "$THRUMLET_TEST_PG_URL" --rpc-per-minute 10000000 --store-threads 8
        --joins-per-minute 1000000)
    local nodes=() ports=()
    start_nodes() {
        nodes=() ports=()
        for n in $(seq "$1"); do
            "$server_binary" --listen 127.0.0.1:0 "${common[@]}" "${@:2}" >"$work/node-$n.log" 2>&1 &
            nodes+=($!)
            for _ in $(seq 100); do
                grep -q "${ready_line}" "$work/node-$n.log" 2>/dev/null && break
                sleep 0.1
            done
            ports+=("$(grep -o 'listening on 127.0.0.1:[0-9]*' "$work/node-$n.log" | cut -d: -f2)")
        done
    }
    stop_nodes() {
        kill -TERM "${nodes[@]}"
        wait "${nodes[@]}" || true
    }
    ticks_of() { local t=0; for pid in "$@"; do t=$((t + $(awk '{print $14 + $15}' "/proc/$pid/stat"))); done; echo "$t"; }
    rss_of() { local r=0; for pid in "$@"; do r=$((r + $(awk '/VmRSS/ {print $2}' "/proc/$pid/status"))); done; echo "$r"; }

    run_setup() { # label, node count, extra server flags...
        local label=$1 count=$2
        shift 2
        start_nodes "$count" "$@"
        local watched=("${nodes[@]}")
        [ "$count" -gt 1 ] && watched+=("$redis_pid")
        local rss_before ticks_before ticks_after
        rss_before=$(rss_of "${watched[@]}")
        local per=$((sockets / count)) pids=()
        for i in $(seq 0 $((count - 1))); do
            "$load" hold --port "${ports[$i]}" --connections "$per" --addresses 10 \
                --first-address $((i * 10)) --seconds "$hold_seconds" --tag "$label$i" \
                >"$work/cluster-hold-$i.log" 2>&1 &
            pids+=($!)
        done
        for _ in $(seq 300); do
            [ "$(cat "$work"/cluster-hold-*.log 2>/dev/null | grep -c 'all .* connected')" -eq "$count" ] && break
            sleep 0.1
        done
        sleep 2
        echo "cluster $label: $(grep -ho 'all .* connected after [0-9.]* s' "$work"/cluster-hold-*.log | tr '\n' ';')"
        awk -v label="$label" -v before="$rss_before" -v after="$(rss_of "${watched[@]}")" -v n="$sockets" \
            'BEGIN { printf "cluster %s: %d held sockets, RSS of servers%s %.1f -> %.1f MiB: %.2f KiB per socket\n",
                     label, n, (label == "three" ? " and redis" : ""), before / 1024, after / 1024, (after - before) / n }'
        ticks_before=$(ticks_of "${watched[@]}")
        local receiver=${ports[0]}
        [ "$count" -gt 1 ] && receiver=${ports[1]}
        echo -n "cluster $label: "
        "$load" doorbell --port "${ports[0]}" --receiver-port "$receiver" --rate "$rate" \
            --seconds "$seconds" --clients 16 || true
        ticks_after=$(ticks_of "${watched[@]}")
        awk -v label="$label" -v ticks=$((ticks_after - ticks_before)) -v hz="$ticks_per_second" \
            -v bells=$((rate * seconds)) \
            'BEGIN { printf "cluster %s: CPU of servers%s during the doorbells: %.1f us per doorbell (held sockets idle)\n",
                     label, (label == "three" ? " and redis" : ""), 1e6 * ticks / hz / bells }'
        wait "${pids[@]}" || true
        rm -f "$work"/cluster-hold-*.log
        stop_nodes
    }
    ready_line='listening on' run_setup one 1
    ready_line='connected to redis' run_setup three 3 --redis "$THRUMLET_TEST_REDIS_URL"
}

# Ten thousand clients, each from an address of its own as on the internet, joined to a server
# that then restarts on the same port, at once and after 10 s down. They reconnect as the app
# did before (every 3 s after a failure) and as it does now (the app's backoff with jitter):
# the peak rate of connection attempts and joins after the restart, and the time until all
# have rejoined.
storm() {
    local clients=10000 policy down
    for down in 0 10; do for policy in fixed backoff; do
        echo -n "storm, down ${down} s: "
        start_server --data "$work/storm" --idle-timeout 600
        local storm_port=$port
        "$load" storm --port "$storm_port" --connections "$clients" --addresses "$clients" \
            --policy "$policy" --seconds 150 >"$work/storm-$policy.log" 2>&1 &
        local load_pid=$!
        for _ in $(seq 1200); do
            grep -q 'storm: all' "$work/storm-$policy.log" 2>/dev/null && break
            sleep 0.1
        done
        grep -q 'storm: all' "$work/storm-$policy.log" || echo "not all joined at the start"
        sleep 2
        stop_server
        sleep "$down"
        listen="127.0.0.1:$storm_port" start_server --data "$work/storm" --idle-timeout 600
        wait "$load_pid" || true
        grep 'storm: [0-9]' "$work/storm-$policy.log" || cat "$work/storm-$policy.log"
        stop_server
    done; done
}

# shellcheck source=bench/peers.sh
source bench/peers.sh

case "$what" in
peers | held | doorbell | mailbox | cluster | storm) "$what" ;;
all) held && doorbell && mailbox && cluster ;;
*) echo "usage: $0 [peers|held|doorbell|mailbox|cluster|storm|all]" >&2; exit 2 ;;
esac
