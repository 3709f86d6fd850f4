#!/usr/bin/env bash
# Installs what is missing, builds, and plays a course: the demo course, or the course folder
# given. With a display it plays in a window; without one it plays the demo course's road on the
# headless host.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/deps.sh"
"$top/scripts/web-deps.sh"
"$top/scripts/build.sh" --target kivplayer
kivplayer="${KIV_BUILD_DIR:-$top/build}/src/kivplayer"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$kivplayer" play "$@"
fi
echo "No display: playing the course's road on the headless host. To play in a window, run" \
  "./run.sh on a desktop, or run '$kivplayer play --no-browser [COURSE]' and open the address" \
  "it prints in a browser." >&2
exec "$kivplayer" run "$@"
