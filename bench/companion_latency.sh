#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Desktop to phone: the desktop app and the phone page (headless Chromium) paired on one code
# through a thrumlet-server on loopback over its own TLS, on a private Xvfb display with a
# session bus and a PulseAudio of their own (the tests' own services). The desktop's heart is
# clicked ROUNDS times, 6.5 s apart, and the milliseconds from each click to the page's
# navigator.vibrate call are printed, then the median, the least and the most.
#   bench/companion_latency.sh [build-dir] [rounds]      (defaults: build/ci, 10)
# The build must have run the companion tests once (their npm packages are installed then).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/ci}")
rounds=${2:-10}
npm_dir=$build/tests/companion/npm
[ -d "$npm_dir/node_modules/puppeteer-core" ] ||
    { echo "$npm_dir has no packages: run ctest -R companion.npm_ci in $build first" >&2; exit 1; }
key=$(sed -n 's/^THRUMLET_DEFAULT_BACKEND_KEY:STRING=//p' "$build/CMakeCache.txt")

export THRUMLET_TEST_RUN_DIR
THRUMLET_TEST_RUN_DIR=$(mktemp -d /tmp/thrumlet-companion-bench.XXXXXX)
service_cleanups=()
cleanup() {
    for ((i = ${#service_cleanups[@]} - 1; i >= 0; i--)); do eval "${service_cleanups[i]}" || true; done
    rm -rf "$THRUMLET_TEST_RUN_DIR"
}
trap cleanup EXIT
for service in xvfb dbus pulseaudio; do
    # shellcheck source=/dev/null
    source "tests/services/$service.sh"
done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
cd "$npm_dir"
THRUMLET_COMPANION_ROUNDS=$rounds THRUMLET_KEY=$key \
    THRUMLET_SERVER_BINARY=$build/server/thrumlet-server THRUMLET_APP_BINARY=$build/src/main/thrumlet \
    THRUMLET_ACCESSIBLE_TREE=$build/tests/companion/thrumlet-accessible-tree \
    node --experimental-websocket --no-warnings --test --test-force-exit \
    --test-name-pattern=measured desktop.test.mjs
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
