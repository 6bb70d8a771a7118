# SPDX-License-Identifier: MIT
# Sourced by scripts/run-tests.sh: a private session bus for tests that offer or call D-Bus
# services. Tests read THRUMLET_TEST_DBUS_ADDRESS; the user's own session bus is never touched.
if command -v dbus-daemon >/dev/null 2>&1; then
    dbus_info=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 \
        --address="unix:path=$THRUMLET_TEST_RUN_DIR/session-bus")
    dbus_pid=$(sed -n 2p <<<"$dbus_info")
    service_cleanups+=("kill $dbus_pid")
    export THRUMLET_TEST_DBUS_ADDRESS
    THRUMLET_TEST_DBUS_ADDRESS=$(sed -n 1p <<<"$dbus_info")
fi
