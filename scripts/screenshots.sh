#!/usr/bin/env bash
# Runs the real program under Xvfb from a temporary device folder (a copy of
# the executable, a registry of its own, a few plain files and the encrypted
# test fixture). A first short run shows the PIN prompt of a SoftHSM smart
# card after the start screen and cancels it. The main run, driven with
# xdotool, goes through the start screen and the password prompt (the
# fixture's password), selects the plain file "notas.txt" in the main window
# and clicks Encrypt on the Standard bar. Then it types a folder into the
# address box and presses Enter, encrypts a file that another program holds
# (the failure message), opens a row's menu and its Properties, renames a
# file in place, opens a file that no program opens (the program has no
# xdg-open on its PATH), shows the main window in each of the four languages
# (in Russian also the row menu and Properties) and Caps Lock's indicator on,
# selects all and encrypts while another program holds the 60 files of a
# folder (the report of the files it could not take, and of the program's
# own), decrypts a copy of the fixture to another drive ("Decrypt to"), where
# the user then puts a file of their own at the copy's name, decrypts the
# fixture in place and closes, answering the offer to encrypt it again and
# the question to delete the decrypted files (the close's report names the
# copy it kept). It saves a PNG of each step into the folder given as the first
# argument (default build/screenshots). Fails when a screen does not appear,
# the fixture is not shown as encrypted for the user, "notas.txt" does not end
# with a trailer ("DDAF" opening its last 512-byte sector) read back as the
# user's, the rename did not happen, the report after Select all does not
# name the program's own files once or does not fit the screen, the fixture
# is not encrypted again after the close, or the close deletes the user's
# file at the copy's name or does not name it.
#
#     bash scripts/screenshots.sh [--preset NAME] [FOLDER]
#
# The program and the soft card tool are the preset's (default debug), built
# where missing; VM_EXE names another build of the program.
#
# To add a screen: drive the program to it at its place in the run (the
# helpers of scripts/xvfb-helpers.sh click the program's controls where its
# accessibility tree shows them; xdotool types and presses keys) and take
# `shot WINDOW NAME` there. The pictures are numbered in the order they are
# taken.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
preset=debug
if [ "${1:-}" = --preset ]; then
  preset="$2"
  shift 2
fi
out="$(realpath -m "${1:-build/screenshots}")"
exe="${VM_EXE:-build/$preset/VaultionproMobile/VaultionproMobile}"
soft_card=build/$preset/tools/VmSoftCard

. "$root/scripts/xvfb-helpers.sh"
require_tools
if [ ! -x "$exe" ] || [ ! -x "$soft_card" ]; then
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target VaultionproMobile VmSoftCard
fi

# The device folder holds only what a user would put on a stick; the
# registry and the program's console output live beside it.
work="$(mktemp -d)"
device="$work/device"
# Another drive: a memory file system, where "Decrypt to" makes copies that
# the close deletes.
other_drive="$(mktemp -d /dev/shm/vm-screenshots-XXXXXX)"
cleanup() {
  stop_program
  stop_display
  rm -rf "$work" "$other_drive"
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
# A folder of files that another program holds while Encrypt runs.
mkdir "$device/Archivo"
for number in $(seq -w 1 60); do
  printf 'acta %s\n' "$number" >"$device/Archivo/acta-de-la-reunion-del-consejo-numero-$number.txt"
done

start_display
start_accessibility

# A smart card whose keys are behind a PIN asks for it after the start
# screen, in a prompt of its own that names the card; Cancel goes on to the
# password prompt without the card. A run of its own, with a registry of its
# own, so the main run below starts as a user's first one.
card_settings="$("$root/$soft_card" "$work/card" "My PIV card" 246810)"
mkdir "$work/registry-card"
(cd "$device" && exec env $card_settings VM_REGISTRY_DIR="$work/registry-card" QT_QPA_PLATFORM=xcb ./VaultionproMobile \
  >"$work/stdout-card.txt" 2>&1) &
app_pid=$!
wait_window '^Vaultion Mobile$' >/dev/null
click_control '^Vaultion Mobile$' 'push button:I Agree'
shot "$(wait_window 'PIN')" smart-card-pin-prompt-names-the-card
xdotool key Escape
wait_window '^Quillmere - Vaultion Mobile$' >/dev/null
stop_program
rm -rf "$device/VaultionMobileData"

# Nothing opens a file where the desktop has no launcher: the program runs
# without xdg-open on its PATH, so opening a file shows that message.
app_path="$PATH"
if command -v xdg-open >/dev/null; then
  app_path="$work/bin"
  mkdir "$app_path"
  IFS=: read -ra path_folders <<<"$PATH"
  for folder in "${path_folders[@]}"; do
    for tool in "$folder"/*; do
      [ -x "$tool" ] && [ "$(basename "$tool")" != xdg-open ] && ln -sf "$tool" "$app_path/" || true
    done
  done
fi

(cd "$device" && PATH="$app_path" VM_REGISTRY_DIR="$work/registry" VM_SECTOR_SIZE=512 QT_QPA_PLATFORM=xcb \
  ./VaultionproMobile /log 2 \
  >"$work/stdout.txt" 2>&1) &
app_pid=$!

log_in start-screen password-prompt
shot "$main" main-window

# Typing the name selects the file; Encrypt is the Standard bar's first
# button.
select_row notas
click_bar_button 1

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
click_list_space
shot "$main" main-window-encrypted

# The address box: the typed folder is listed on Enter.
click_address_box
xdotool key ctrl+a
xdotool type --delay 20 "$device/Fotos"
shot "$main" address-box-typed-fotos
xdotool key Return
shot "$main" address-box-enter-lists-fotos
click_address_box
xdotool key ctrl+a
xdotool type --delay 20 "$device"
xdotool key Return
sleep 0.5

# Encrypt of a file another program holds: one message names it and why.
# The holder keeps the locked file open itself, so its end lets go of the
# lock at once (a child of flock(1) would hold it on).
(flock -x 9 && exec sleep 30) 9<"$device/bloqueado.txt" &
holder_pid=$!
sleep 0.3
select_row bloqueado
click_bar_button 1
wait_report
shot "$report" encrypt-failed-file-in-use-message
xdotool key Return
kill "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true

# The row menu of "presupuesto.csv" (the menu key), then its Properties.
select_row presupuesto
xdotool key Menu
shot_screen "$main" row-menu-open-rename-trash-properties
xdotool key Up Return
properties="$(wait_window 'presupuesto.csv')"
shot "$properties" properties-dialog-presupuesto-not-encrypted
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
shot "$main" rename-in-place-typing
xdotool key Return
shot "$main" renamed-presupuesto-2027
if [ ! -f "$device/presupuesto-2027.csv" ] || [ -e "$device/presupuesto.csv" ]; then
  echo "the rename did not happen" >&2
  exit 1
fi

# Opening a file that no program opens: the message says so and offers
# "Open with...".
select_row presupuesto-2027
xdotool key Menu
sleep 0.5
xdotool key Down Return
wait_report
shot "$report" open-failed-no-program-message
xdotool key Escape
sleep 0.3

# The main window in each language, through the Language bar's list
# (Deutsch, English, Español, Русский; Español is shown at start): the keys
# move from the language shown to the one wanted.
language() {
  click_language_box
  sleep 0.5
  xdotool key "$@" Return
  sleep 0.5
}
language Up Up
shot "$main" main-window-german
language Down
shot "$main" main-window-english
language Down Down
shot "$main" main-window-russian
# The row menu and Properties of the encrypted fixture, in Russian, whose
# texts are the longest.
select_row carta
xdotool key Menu
shot_screen "$main" row-menu-russian
xdotool key Up Return
properties="$(wait_window 'carta.txt')"
shot "$properties" properties-dialog-russian-carta-encrypted
xdotool key Escape
sleep 0.3
language Up
shot "$main" main-window-spanish

# The lock indicators follow the keyboard on X11.
xdotool key Caps_Lock
shot "$main" caps-lock-on-indicator-shown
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
# Select all, then Encrypt, while another program holds the 60 files of
# "Archivo": the report names each of them in a list that scrolls, and the
# program's own files (its executable, which it has loaded, and its log) in
# one line; the whole report fits the screen.
python3 - "$work/held" "$device"/Archivo/* <<'PYTHON' &
import fcntl
import sys
import time

held = [open(path, "rb") for path in sys.argv[2:]]
for file in held:
    fcntl.flock(file, fcntl.LOCK_EX)
open(sys.argv[1], "w").close()
time.sleep(120)
PYTHON
holder_pid=$!
for _ in $(seq 100); do [ -e "$work/held" ] && break; sleep 0.1; done
select_all_rows
click_bar_button 1
wait_report
window_texts '^Vaultion Mobile$' >"$work/report.txt"
shot_root select-all-encrypt-report-fits-the-screen
kill "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true
if [ "$(grep -c '^Los archivos propios del programa en ' "$work/report.txt" || true)" != 1 ] ||
  [ "$(grep -c '/Archivo/acta-de-la-reunion-.* — otro programa está usando el archivo$' "$work/report.txt" || true)" != 60 ]; then
  echo "the report after Select all and Encrypt does not name the 60 files held and the program's own once:" >&2
  cat "$work/report.txt" >&2
  exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$report")"
if [ "$((X + WIDTH))" -gt 1280 ] || [ "$((Y + HEIGHT))" -gt 900 ]; then
  echo "the report (${WIDTH}x$HEIGHT at $X,$Y) does not fit the 1280x900 screen" >&2
  exit 1
fi
xdotool key Return
sleep 0.5

# "Decrypt to" another drive: the picker takes the folder typed into it. The
# user then deletes the copy and puts a letter of their own at its name.
select_row carta
click_bar_button 3
wait_window '^Descifrar en' >/dev/null
sleep 0.5
xdotool type --delay 20 "$other_drive"
xdotool key Return
for _ in $(seq 200); do [ -f "$other_drive/carta.txt" ] && break; sleep 0.1; done
sleep 1
rm "$other_drive/carta.txt"
printf 'My own letter, not the decrypted copy.\n' >"$other_drive/carta.txt"

# The fixture decrypted in place stays decrypted until the program closes,
# which offers to encrypt it again: the count reads in the singular. Then
# it asks about the decrypted copies (to delete all of them, the first
# choice) and names the copy it kept, since the file at its name is not the
# one the program wrote.
select_row carta
click_bar_button 2
for _ in $(seq 200); do
  [ "$(tail -c 512 "$device/carta.txt" | head -c 4)" != "DDAF" ] && break
  sleep 0.1
done
sleep 1
close_window "$main"
wait_report
shot "$report" close-offers-to-encrypt-one-decrypted-file
xdotool key Return
sleep 1
wait_report
shot "$report" close-asks-to-delete-the-decrypted-copies
xdotool key Return
sleep 1
wait_report
window_texts '^Vaultion Mobile$' >"$work/kept.txt"
shot "$report" close-names-the-copy-it-kept
xdotool key Return
wait "$app_pid" 2>/dev/null || true
app_pid=""
if [ "$(tail -c 512 "$device/carta.txt" | head -c 4)" != "DDAF" ]; then
  echo "carta.txt was not encrypted again at close" >&2
  exit 1
fi
if [ "$(cat "$other_drive/carta.txt")" != 'My own letter, not the decrypted copy.' ] ||
  ! grep -qF "$other_drive/carta.txt" "$work/kept.txt"; then
  echo "the close did not keep and name the user's file at the copy's name:" >&2
  cat "$work/kept.txt" >&2
  exit 1
fi
echo "screenshots in $out"
