# SPDX-License-Identifier: MIT
# Sourced by run-server-bench.sh: thrumlet-server beside mosquitto and nginx + nchan, each
# started here on loopback and driven by the same load generator.

free_port() {
    local candidate
    for candidate in $(shuf -i 20000-60999 -n 100); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
            echo "$candidate"
            return
        fi
    done
    return 1
}

wait_for_port() {
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "nothing listens on port $1" >&2
    return 1
}

# Starts one broker; sets port and broker_pids (comma-separated, for --watch).
start_broker() {
    case "$1" in
    thrumlet | before)
        server_under_test=$server_binary
        [ "$1" = before ] && server_under_test=$THRUMLET_BENCH_BEFORE
        start_server --data "$(mktemp -d "$work/data.XXXXXX")" --max-connections-per-ip 100000 \
            --joins-per-minute 10000000
        broker_pids=$server_pid
        ;;
    mosquitto)
        port=$(free_port)
        # mosquitto refuses to start with a websocket listener alone.
        cat >"$work/mosquitto.conf" <<CONF
persistence false
allow_anonymous true
log_dest stderr
log_type error
max_keepalive 120
listener $(free_port) 127.0.0.1
listener $port 127.0.0.1
protocol websockets
socket_domain ipv4
CONF
        mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
        server_pid=$!
        wait_for_port "$port"
        broker_pids=$server_pid
        ;;
    nchan)
        port=$(free_port)
        mkdir -p "$work/nginx"
        cat >"$work/nginx/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_nchan_module.so;
user $(id -un);
worker_processes 8;
worker_rlimit_nofile 20000;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log error;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    server {
        listen 127.0.0.1:$port;
        location ~ ^/sub/([\w-]+)$ {
            nchan_subscriber websocket;
            nchan_channel_id \$1;
        }
        location ~ ^/pub/([\w-]+)$ {
            nchan_publisher websocket;
            nchan_channel_id \$1;
            nchan_store_messages off;
        }
    }
}
CONF
        nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' \
            >"$work/nginx.log" 2>&1 &
        server_pid=$!
        wait_for_port "$port"
        sleep 0.5
        broker_pids=$(pgrep -d, -P "$server_pid"),$server_pid
        ;;
    esac
}

stop_broker() {
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

# Rounds of: every broker holds sockets, then fans out to 1 and to 100 subscribers.
peers() {
    local rounds=${THRUMLET_BENCH_ROUNDS:-3} held=${THRUMLET_BENCH_HELD:-15000}
    local brokers=(mosquitto nchan thrumlet)
    [ -n "${THRUMLET_BENCH_BEFORE:-}" ] && brokers+=(before)
    echo "peers: $rounds rounds, $held held sockets; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    for round in $(seq "$rounds"); do
        for broker in "${brokers[@]}"; do
            local speaks=$broker
            [ "$broker" = before ] && speaks=thrumlet
            start_broker "$broker"
            "$load" hold --broker "$speaks" --port "$port" --connections "$held" \
                --addresses "$held" --seconds 120 --measure 25 --heartbeat 25 \
                --watch "$broker_pids" --tag "$broker" | tee -a "$work/peers.log"
            stop_broker
            start_broker "$broker"
            for subscribers in 1 100; do
                "$load" fanout --broker "$speaks" --port "$port" --subscribers "$subscribers" \
                    --rate 1000 --seconds 10 --watch "$broker_pids" |
                    sed "s/^fanout $speaks/fanout $broker/" | tee -a "$work/peers.log" || true
            done
            stop_broker
        done
        echo "round $round done; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    done
    peers_table "${brokers[@]}" <"$work/peers.log"
}

# Medians over the rounds, and thrumlet-server's figure over the better peer's.
peers_table() {
    awk -v brokers="$*" '
        function add(b, what, value) { figures[b, what] = figures[b, what] " " value }
        function median(list,    n, v, i, j, t) {
            n = split(list, v, " ")
            for (i = 1; i <= n; i++)
                for (j = i + 1; j <= n; j++)
                    if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
            return n ? v[int((n + 1) / 2)] : "-"
        }
        $1 == "hold" && $4 == "open_s" {
            b = $3; sub(":", "", b)
            add(b, "kib", $11); add(b, "idle", $13); add(b, "open", $5)
        }
        $1 == "fanout" {
            n = $3; sub(":", "", n)
            add($2, "p50_" n, $9); add($2, "p99_" n, $11); add($2, "cpu_" n, $15)
            kept[$2, n] += ($17 == "yes"); runs[$2, n]++
        }
        END {
            count = split(brokers, names, " ")
            split("kib idle open p50_1 p99_1 cpu_1 p50_100 p99_100 cpu_100", rows, " ")
            split("memory per held socket (KiB)|CPU holding them (% of a core)|" \
                  "open and subscribe all (s)|fan-out to 1: p50 (ms)|fan-out to 1: p99 (ms)|" \
                  "fan-out to 1: server CPU (%)|fan-out to 100: p50 (ms)|" \
                  "fan-out to 100: p99 (ms)|fan-out to 100: server CPU (%)", labels, "|")
            printf "| figure |"
            for (i = 1; i <= count; i++) printf " %s |", names[i]
            print " thrumlet / better peer |"
            printf "| --- |"
            for (i = 0; i <= count; i++) printf " --- |"
            print ""
            for (r = 1; r <= 9; r++) {
                printf "| %s |", labels[r]
                for (i = 1; i <= count; i++) {
                    m[names[i]] = median(figures[names[i], rows[r]])
                    printf " %s |", m[names[i]]
                }
                best = m["mosquitto"] + 0 < m["nchan"] + 0 ? m["mosquitto"] : m["nchan"]
                printf " %s |\n", ((best + 0 > 0) ? sprintf("%.2f", m["thrumlet"] / best) : "-")
            }
            printf "| fan-out to 100: runs that kept up |"
            for (i = 1; i <= count; i++) printf " %d of %d |", kept[names[i], 100], runs[names[i], 100]
            print " |"
        }'
}
