#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests of the threaded parts under ThreadSanitizer: the server's I/O, store and push
# threads (the server binary the process and cluster tests start is built with it too, and
# the services of scripts/test-services.sh give them PostgreSQL and Redis), the haptics worker,
# the touch reader and the heartbeat sound player.
#   scripts/run-tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tests=(server/server_logic_tests server/server_store_tests server/server_net_tests
       server/server_process_tests
       server/server_cluster_logic_tests server/server_cluster_tests
       touch/touch_tests touch/touch_linux_tests platform/platform_sound_tests)
cmake --preset tsan
cmake --build --preset tsan --target thrumlet-server "${tests[@]##*/}"

# shellcheck source=scripts/test-services.sh
source scripts/test-services.sh
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
for test in "${tests[@]}"; do
    echo "== $test"
    QT_QPA_PLATFORM=offscreen "build/tsan/tests/$test" --gtest_brief=1
done
echo "tsan ok"
