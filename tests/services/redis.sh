# SPDX-License-Identifier: MIT
# Sourced by scripts/run-tests.sh: starts a throw-away redis-server on a free loopback port
# (no persistence) and exports THRUMLET_TEST_REDIS_URL, plus THRUMLET_TEST_REDIS_SERVER for
# tests that start and kill a Redis of their own.
redis_bin=$(command -v redis-server || true)
if [ -z "$redis_bin" ]; then
    echo "redis.sh: redis-server not found; cluster tests will fail" >&2
    return 0
fi

redis_dir=$(mktemp -d /tmp/thrumlet-redis.XXXXXX)
redis_port=$(free_loopback_port) || { echo "redis.sh: no free loopback port" >&2; return 1; }
"$redis_bin" --bind 127.0.0.1 --port "$redis_port" --save '' --appendonly no \
    --dir "$redis_dir" --logfile "$redis_dir/redis.log" --daemonize yes \
    --pidfile "$redis_dir/redis.pid" || { cat "$redis_dir/redis.log" >&2; return 1; }
# Redis writes its log until it has exited, so the folder goes only after it.
stop_test_redis() {
    local pid
    pid=$(cat "$redis_dir/redis.pid" 2>/dev/null) && kill "$pid" 2>/dev/null &&
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -rf "$redis_dir"
}
service_cleanups+=(stop_test_redis)
for _ in $(seq 600); do
    [ -s "$redis_dir/redis.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$redis_port") 2>/dev/null && break
    sleep 0.05
done
if ! (exec 3<>"/dev/tcp/127.0.0.1/$redis_port") 2>/dev/null; then
    echo "redis.sh: redis-server did not start:" >&2
    cat "$redis_dir/redis.log" >&2
    return 1
fi

export THRUMLET_TEST_REDIS_URL="redis://127.0.0.1:$redis_port"
export THRUMLET_TEST_REDIS_SERVER="$redis_bin"
