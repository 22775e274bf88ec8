#!/usr/bin/env bash
# Installs what is missing, builds the given preset and runs every test
# program through CTest; further arguments go to CTest. The default is the
# asan preset: every test under AddressSanitizer and
# UndefinedBehaviorSanitizer; the debug preset runs them without either.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-asan}"
shift || true

bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)" "$@"
