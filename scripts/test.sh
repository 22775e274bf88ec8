#!/usr/bin/env bash
# Installs what is missing, builds the given preset (debug by default) and
# runs every test program through CTest; further arguments go to CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
shift || true

bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)" "$@"
