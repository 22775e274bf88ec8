#!/usr/bin/env bash
# Runs the real program under Xvfb from a temporary device folder (a copy of
# the executable, a registry of its own, a few plain files and the encrypted
# test fixture), drives it with xdotool through the start screen and the
# password prompt (the fixture's password), selects the plain file
# "notas.txt" in the main window and clicks Encrypt on the Standard bar. Then
# it types a folder into the address box and presses Enter, encrypts a file
# that another program holds (the failure message), opens a row's menu and
# its Properties, renames a file in place, and shows the main window in each
# of the four languages (in Russian also the row menu and Properties), and
# Caps Lock's indicator on. It saves a PNG of each step into the folder given as
# the first argument (default build/screenshots). Fails when a screen does
# not appear, the fixture is not shown as encrypted for the user,
# "notas.txt" does not end with a trailer ("DDAF" opening its last 512-byte
# sector) read back as the user's, or the rename did not happen.
#
#     bash scripts/screenshots.sh [FOLDER]
#
# VM_EXE names another build of the program (default: the debug preset's).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$(realpath -m "${1:-build/screenshots}")"
exe="${VM_EXE:-build/debug/VaultionproMobile/VaultionproMobile}"

for tool in Xvfb xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
if [ ! -x "$exe" ]; then
  cmake --preset debug >/dev/null
  cmake --build --preset debug --target VaultionproMobile
fi

# The device folder holds only what a user would put on a stick; the
# registry and the program's console output live beside it.
work="$(mktemp -d)"
device="$work/device"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && { kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; } || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$out" "$device" "$work/registry"
cp "$root/$exe" "$device/VaultionproMobile"
printf 'A plain file on the device.\n' >"$device/notas.txt"
printf 'mes;importe\nenero;120\n' >"$device/presupuesto.csv"
mkdir "$device/Fotos"
printf 'sol\n' >"$device/Fotos/playa.txt"
printf 'held by another program\n' >"$device/bloqueado.txt"
cp "$root/tests/data/encrypted/letter.plain.txt" "$device/borrador.txt"
# Encrypted for the mobile key of "Fixture pässword 1" on 512-byte sectors.
cp "$root/tests/data/encrypted/letter.txt" "$device/carta.txt"

. "$root/scripts/xvfb-helpers.sh"
start_display

# The whole screen cut to the main window, for pop-up menus, which are
# windows of their own.
shot_screen() {
  sleep 0.7
  eval "$(xdotool getwindowgeometry --shell "$main")"
  import -window root -crop "$((WIDTH + 40))x${HEIGHT}+${X}+${Y}" +repage "$out/$1"
  echo "saved $out/$1"
}

# Selects a row of the list by typing its name there.
select_row() {
  xdotool mousemove --window "$main" 300 $((HEIGHT - 60)) click 1
  sleep 0.3
  xdotool type --window "$main" --delay 60 "$1"
  sleep 0.3
}

(cd "$device" && VM_REGISTRY_DIR="$work/registry" VM_SECTOR_SIZE=512 QT_QPA_PLATFORM=xcb ./VaultionproMobile /log 2 \
  >"$work/stdout.txt" 2>&1) &
app_pid=$!

start="$(wait_window '^Vaultion Mobile$')"
shot "$start" 01-start-screen.png
# "I Agree", in the start screen's own pixels.
xdotool mousemove --window "$start" 435 466 click 1

prompt="$(wait_window '^Quillmere - Vaultion Mobile$')"
xdotool windowfocus --sync "$prompt" 2>/dev/null || xdotool windowfocus "$prompt"
# The non-ASCII letter goes alone: xdotool maps it to a spare key first,
# and a letter typed in the same breath may reach the window unmapped.
xdotool type --delay 30 'Fixture p'
sleep 0.3
xdotool key --delay 100 adiaeresis
sleep 0.3
xdotool type --delay 30 'ssword 1'
shot "$prompt" 02-password-prompt.png
xdotool key Return

main="$(wait_window 'Standard Edition')"
shot "$main" 03-main-window.png

# A click into the list's empty part gives it the focus; typing the name
# selects the file; Encrypt is the Standard bar's first button.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" 300 $((HEIGHT - 60)) click 1
sleep 0.3
xdotool type --window "$main" --delay 60 'notas'
sleep 0.3
xdotool mousemove --window "$main" 34 30 click 1

# The last 512-byte sector opens with the trailer's signature once the
# file is encrypted.
trailer_at_end() {
  local size
  size="$(stat -c %s "$device/notas.txt")"
  [ "$size" -ge 512 ] && [ "$(tail -c 512 "$device/notas.txt" | head -c 4)" = "DDAF" ]
}
for _ in $(seq 200); do trailer_at_end && break; sleep 0.1; done
if ! trailer_at_end; then
  echo "notas.txt was not encrypted: no trailer at its end" >&2
  exit 1
fi
# The row is refreshed once the job has ended; a click into the list's
# empty part takes the selection away, so the row shows its colour.
sleep 1
xdotool mousemove --window "$main" 300 $((HEIGHT - 60)) click 1
shot "$main" 04-main-window-encrypted.png

# The address box: the typed folder is listed on Enter.
xdotool mousemove --window "$main" 200 98 click 1
xdotool key ctrl+a
xdotool type --delay 20 "$device/Fotos"
shot "$main" 05-address-box-typed-fotos.png
xdotool key Return
shot "$main" 06-address-box-enter-lists-fotos.png
xdotool mousemove --window "$main" 200 98 click 1
xdotool key ctrl+a
xdotool type --delay 20 "$device"
xdotool key Return
sleep 0.5

# Encrypt of a file another program holds: one message names it and why.
flock -x "$device/bloqueado.txt" sleep 30 &
holder_pid=$!
sleep 0.3
select_row bloqueado
xdotool mousemove --window "$main" 34 30 click 1
failure="$(wait_window '^Vaultion Mobile$')"
shot "$failure" 07-encrypt-failed-file-in-use-message.png
xdotool key Return
kill "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true

# The row menu of "presupuesto.csv" (the menu key), then its Properties.
select_row presupuesto
xdotool key Menu
shot_screen 08-row-menu-open-rename-trash-properties.png
xdotool key Up Return
properties="$(wait_window 'presupuesto.csv')"
shot "$properties" 09-properties-dialog-presupuesto-not-encrypted.png
xdotool key Escape
sleep 0.3

# Rename in place: the menu's Rename, the new name typed over the row.
select_row presupuesto
xdotool key Menu
sleep 0.5
xdotool key Down Down Down Return
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 30 'presupuesto-2027.csv'
shot "$main" 10-rename-in-place-typing.png
xdotool key Return
shot "$main" 11-renamed-presupuesto-2027.png
if [ ! -f "$device/presupuesto-2027.csv" ] || [ -e "$device/presupuesto.csv" ]; then
  echo "the rename did not happen" >&2
  exit 1
fi

# The main window in each language, through the Language bar's list
# (Deutsch, English, Español, Русский; Español is shown at start).
# The list's row is lower (the first argument) where the Standard bar's
# captions take two lines.
language() {
  xdotool mousemove --window "$main" 548 "$1" click 1
  shift
  sleep 0.5
  xdotool key "$@" Return
  sleep 0.5
}
language 98 Up Up
shot "$main" 12-main-window-german.png
language 112 Down
shot "$main" 13-main-window-english.png
language 98 Down Down
shot "$main" 14-main-window-russian.png
# The row menu and Properties of the encrypted fixture, in Russian, whose
# texts are the longest.
select_row carta
xdotool key Menu
shot_screen 15-row-menu-russian.png
xdotool key Up Return
properties="$(wait_window 'carta.txt')"
shot "$properties" 16-properties-dialog-russian-carta-encrypted.png
xdotool key Escape
sleep 0.3
language 112 Up
shot "$main" 17-main-window-spanish.png

# The lock indicators follow the keyboard on X11.
xdotool key Caps_Lock
shot "$main" 18-caps-lock-on-indicator-shown.png
xdotool key Caps_Lock

log="$(ls "$device"/VaultionMobileData/Logs/VaultionMobile_*.log)"
if ! grep -q "InitInstance() - wrong password" "$log"; then
  echo "the login was not logged" >&2
  exit 1
fi
# The state the list last read of a file is: encrypted for the mobile key,
# which the typed password opens. The list's worker threads log one line per
# read; the manager (a row a job posted) logs a line before and after.
read_as_users() {
  {
    grep -F "CVmFileStateQuery::Read() : 0x0 - file='$device/$1'," "$log" || true
    grep -A1 "GetFileVaultionState() - file='$device/$1'" "$log" | grep "GetFileVaultionState() : " || true
  } | tail -n 1 | grep -q "file state=.*mobile.*user access=.*mobile"
}
if ! read_as_users carta.txt; then
  echo "the encrypted fixture was not read as the user's" >&2
  exit 1
fi
if ! read_as_users notas.txt; then
  echo "notas.txt was not shown as encrypted for the user" >&2
  exit 1
fi
echo "screenshots in $out"
