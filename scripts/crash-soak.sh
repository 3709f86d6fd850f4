#!/usr/bin/env bash
# Kills players in the middle of their commits 1,000 times per storage case (or KILLS times) and
# checks that no stored document or backup is ever torn. By hand or nightly: it takes minutes,
# so ./test.sh runs the same tests with fewer kills.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_BUILD_DIR:-$top/build}"
"$top/scripts/build.sh" --target test_lms
KIV_CRASH_KILLS="${KILLS:-1000}" "$build/tests/test_lms" --gtest_filter='*Crash*'
