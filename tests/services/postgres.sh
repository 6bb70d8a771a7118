# SPDX-License-Identifier: MIT
# Sourced by scripts/run-tests.sh: starts a throw-away PostgreSQL 15 cluster on a free
# loopback port and exports THRUMLET_TEST_PG_URL (a superuser URL; tests make their own
# databases). PostgreSQL refuses to run as root, so root runs it as "nobody".
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
    echo "postgres.sh: PostgreSQL server binaries not found; PostgreSQL tests will fail" >&2
    return 0
fi

pg_dir=$(mktemp -d /tmp/thrumlet-pg.XXXXXX)
chmod 755 "$pg_dir"
pg_as=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$pg_dir"
    pg_as=(runuser -u nobody --)
fi
"${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U thrumlet -A trust -E UTF8 --no-sync \
    >"$pg_dir/initdb.log" 2>&1 || { cat "$pg_dir/initdb.log" >&2; return 1; }
# The port was free when picked but may be taken by the time the server binds: another try.
pg_started=
for _ in 1 2 3; do
    pg_port=$(free_loopback_port) || break
    if "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
        -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 -c fsync=${THRUMLET_TEST_PG_FSYNC:-off} -c max_connections=200" \
        start >/dev/null; then
        pg_started=1
        break
    fi
done
[ -n "$pg_started" ] || { cat "$pg_dir/server.log" >&2; return 1; }

export THRUMLET_TEST_PG_URL="postgresql://thrumlet@127.0.0.1:$pg_port/postgres"
service_cleanups+=("${pg_as[*]} '$pg_bin/pg_ctl' -D '$pg_dir/data' -m immediate stop >/dev/null; rm -rf '$pg_dir'")
