#!/usr/bin/env bash
# Installs what is missing, lays the program onto a device folder as a
# self-contained folder (scripts/bundle.sh, release preset) and starts it
# from there through its launcher, as a user starts it from a stick:
#
#     bash scripts/run.sh [DEST] [-- PROGRAM ARGUMENTS]
#
# Without DEST the device is build/sample-device, which gets a few sample
# files of its own when it is made (a text, a picture, a nested folder), so
# a first Encrypt touches only those. A first argument that is the program's
# log switch ("/log", "-log", in any case) goes to the program, as do the
# arguments after "--": "bash scripts/run.sh /log 2" writes a log to
# VaultionMobileData/Logs/ on the device. Without a display the program runs
# on a virtual screen (Xvfb), and this script says where.
set -euo pipefail
cd "$(dirname "$0")/.."

dest=build/sample-device
if [ $# -gt 0 ] && [ "$1" != -- ] && ! [[ "${1,,}" =~ ^[/-]log$ ]]; then
  dest="$1"
  shift
fi
[ "${1:-}" = -- ] && shift

bash scripts/install-deps.sh

if [ ! -e "$dest" ] && [ "$dest" = build/sample-device ]; then
  mkdir -p "$dest/Documents/Trips" "$dest/Pictures"
  printf 'Welcome to the sample device.\n\nThis folder stands for a USB stick. Select a file and press Encrypt:\nit is encrypted in place and keeps its name.\n' >"$dest/Welcome.txt"
  printf 'Day 1: Lisbon\nDay 2: Sintra\nDay 3: Porto\n' >"$dest/Documents/Trips/plan.txt"
  printf 'item;amount\nrent;650\nfood;240\n' >"$dest/Documents/budget.csv"
  cp res/images/splash.png "$dest/Pictures/padlock.png"
fi

bash scripts/bundle.sh "$dest"
launcher="$(realpath "$dest")/VaultionMobile.sh"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec sh "$launcher" "$@"
fi

# No display: a virtual screen of our own.
. scripts/xvfb-helpers.sh
start_display
trap stop_display EXIT
echo "No display: the program runs on the virtual screen $DISPLAY (Xvfb, pid $xvfb_pid)."
echo "A picture of it: DISPLAY=$DISPLAY xwd -root | convert xwd:- screen.png"
echo "Press Ctrl+C here to end the program and the virtual screen."
sh "$launcher" "$@"
