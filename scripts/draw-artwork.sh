#!/usr/bin/env bash
# Draws the program's artwork into res/images with the debug build's drawing
# program. The PNGs are committed; run this after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset debug >/dev/null
cmake --build --preset debug --target vm_draw_artwork
QT_QPA_PLATFORM=offscreen build/debug/VaultionproMobile/vm_draw_artwork res/images
