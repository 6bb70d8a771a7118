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
cmake --build --preset "$preset" --target thrumlet_views_qmllint

# shellcheck source=scripts/test-services.sh
source scripts/test-services.sh

# The sanitizer presets set the sanitizers' options for every test: leaks are checked in every
# process, tests/lsan.supp names the libraries whose leaks are not ours, and a small quarantine
# keeps freed memory from counting as resident in the server's memory tests. Options in the
# environment are added after them and win.
ctest --preset "$preset" --parallel "$(nproc)"

# The CI run also builds the release package and installs it as a user would, and runs each
# fuzz target on its corpus plus a few seconds of fuzzing.
if [ "$preset" = ci ]; then
    bash scripts/check-package.sh
    bash scripts/run-fuzz.sh all 5
fi
