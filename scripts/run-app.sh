#!/usr/bin/env bash
# Builds the release configuration and runs the app.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release
cmake --build --preset release
exec build/release/src/main/thrumlet "$@"
