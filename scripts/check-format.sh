#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a tracked C++ file differs from what clang-format makes of it, and names the files.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P 4 clang-format --dry-run 2>&1 || true)
unformatted=$(grep -o '^[^ ]*: warning: code should be clang-formatted' <<<"$report" | cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ] || grep -q 'error:' <<<"$report"; then
    echo "clang-format would change these files (run clang-format -i on them):" >&2
    sed 's/^/  /' <<<"$unformatted" >&2
    grep 'error:' <<<"$report" >&2 || true
    exit 1
fi
echo "format ok: ${#files[@]} files"
