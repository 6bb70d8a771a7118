#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds one configuration (default: ci = sanitizers + warnings as errors), starts the
# services the tests need, and runs every test in parallel.
#   scripts/run-tests.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}

bash scripts/check-format.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
# The views must pass qmllint without a warning.
cmake --build --preset "$preset" --target thrumlet_interface_qmllint

# shellcheck source=scripts/test-services.sh
source scripts/test-services.sh

# Leaks are checked in every process; tests/lsan.supp names the libraries whose leaks are not
# ours. A small quarantine keeps freed memory from counting as resident in the server's memory
# tests.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:quarantine_size_mb=16}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset "$preset" --parallel "$(nproc)"

# The CI run also builds the release package and installs it as a user would, and runs each
# fuzz target on its corpus plus a few seconds of fuzzing.
if [ "$preset" = ci ]; then
    bash scripts/check-package.sh
    bash scripts/run-fuzz.sh all 5
fi
