#!/usr/bin/env bash
# Installs what is missing, builds, and runs kivplayer with the arguments given.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/deps.sh"
"$top/scripts/build.sh" --target kivplayer
exec "${KIV_BUILD_DIR:-$top/build}/src/kivplayer" run "$@"
