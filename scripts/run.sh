#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the program
# (under xvfb-run when there is no display). Arguments go to the program:
# "/log" or "/log 2" writes a log beside the executable.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target VaultionproMobile
program=build/release/VaultionproMobile/VaultionproMobile
# Without a display the program runs on a virtual one.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$program" "$@"
fi
exec "$program" "$@"
