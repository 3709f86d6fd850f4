#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/deps.sh"
"$top/scripts/web-deps.sh"
"$top/scripts/build.sh"
ctest --test-dir "${KIV_BUILD_DIR:-$top/build}" --output-on-failure -j "$(nproc)"
