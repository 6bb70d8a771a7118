# SPDX-License-Identifier: MIT
# Sourced by the test scripts: starts every service in tests/services/ for one run and stops
# them again when the script exits. Each file there starts one service, exports what tests
# need to reach it and adds its own clean-up to service_cleanups.
service_cleanups=()
stop_test_services() {
    local status=$?
    for ((i = ${#service_cleanups[@]} - 1; i >= 0; i--)); do eval "${service_cleanups[i]}" || true; done
    exit "$status"
}
trap stop_test_services EXIT
# A loopback port that nothing listens on, below the kernel's range for outgoing connections:
# there no client socket (of a test run beside this one, say) can hold it when a server binds.
free_loopback_port() {
    local low candidate
    low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
    [ "$low" -gt 21000 ] || low=61000
    for candidate in $(shuf -i "20000-$((low - 1))" -n 100); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}
# A test whose service is missing fails instead of skipping.
export THRUMLET_TEST_SERVICES_REQUIRED=1
export THRUMLET_TEST_RUN_DIR
THRUMLET_TEST_RUN_DIR=$(mktemp -d /tmp/thrumlet-tests.XXXXXX)
service_cleanups+=("rm -rf '$THRUMLET_TEST_RUN_DIR'")
for service in tests/services/*.sh; do
    [ -e "$service" ] || continue
    # shellcheck source=/dev/null
    source "$service"
done
