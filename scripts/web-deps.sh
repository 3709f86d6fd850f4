#!/usr/bin/env bash
# Installs the windowed player's npm packages (the pinned Ruffle bundle, and playwright-core for
# the browser tests) into web/node_modules when they are missing or differ from web/package-lock.json.
# The browser is Debian's chromium (scripts/packages.txt); no browser is ever downloaded.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
web="$top/web"

if ! command -v npm >/dev/null 2>&1; then
  # Debian's node comes without npm (a separate package); other node builds bring their own.
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=sudo
  else
    echo "kivplayer: npm is missing; install it with: sudo apt-get install npm" >&2
    exit 1
  fi
  echo "Installing: npm" >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm >&2
fi

stamp="$web/node_modules/.package-lock.json"
if [ -f "$web/node_modules/@ruffle-rs/ruffle/ruffle.js" ] && [ -f "$stamp" ] \
    && [ "$stamp" -nt "$web/package-lock.json" ]; then
  exit 0
fi

echo "Installing the web player's npm packages into $web/node_modules" >&2
# ci installs exactly what the lock file pins; no scripts run (playwright-core would fetch nothing
# anyway, but nothing of ours needs install scripts).
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$web" --ignore-scripts --no-audit --no-fund >&2
