#!/usr/bin/env bash
# Checks the self-contained folder as a user meets it. It lays the bundle
# (scripts/bundle.sh) into a temporary "stick" outside the checkout that
# already holds files of the user's (which the laying leaves alone), takes
# the program's execute bit away (as FAT and exFAT mounts do) and, under
# Xvfb, with the fixture's password:
#   1. the build-tree program encrypts a file on a folder of its own;
#   2. the bundle, started through its launcher from another folder,
#      shows its start screen (screenshot), runs through the dynamic loader,
#      has nothing mapped but its own files and the system libraries of
#      scripts/bundle-system-libs.txt, logs into VaultionMobileData/Logs
#      beside itself, decrypts that file and encrypts one of its own; Select
#      all at its top folder and Encrypt encrypt the user's files and leave
#      every file the bundle laid and its data folder as they are, with one
#      line for them in the report, which fits the screen;
#   3. the build-tree program decrypts the bundle's file; both files are
#      byte for byte what they were;
#   4. the bundle starts through its launcher with an empty environment,
#      and, as root, in a mount namespace where the system's own Qt 6, ICU,
#      Crypto++ and OpenSSL libraries, OpenSSL's module folder and the C++
#      runtime are hidden (empty files and folders bound over them); each
#      start is checked as in 2, the last one also for the stick's own C++
#      runtime.
#   5. on a read-only medium and asked for a log, the bundle shows that the
#      log cannot be written and goes on to its start screen.
# Screenshots and the mapped objects of each start go to the folder given
# (default build/bundle-check).
#
#     bash scripts/check-bundle.sh [--preset NAME] [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

preset=release
if [ "${1:-}" = --preset ]; then
  preset="$2"
  shift 2
fi
out="$(realpath -m "${1:-build/bundle-check}")"
tree_exe="$root/build/$preset/VaultionproMobile/VaultionproMobile"
system_libs="$(grep -v -e '^#' -e '^$' scripts/bundle-system-libs.txt)"
password_fixture="$root/tests/data/encrypted/letter.txt"

. "$root/scripts/xvfb-helpers.sh"
require_tools

work="$(mktemp -d /tmp/vm-bundle-check.XXXXXX)"
stick="$work/stick"
tree="$work/tree"
cleanup() {
  stop_program
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out" "$tree" "$work/home"
rm -f "$out"/*.png "$out"/*.txt

# The user's own files on the stick, among them names like a library's or
# the program's: the laying and its check leave them as they are.
mkdir -p "$stick/music" "$stick/Copias"
printf 'not a library\n' >"$stick/music/my.song.mp3"
printf 'the user'\''s own\n' >"$stick/Copias/VaultionMobile"
(cd "$stick" && md5sum -- music/my.song.mp3 Copias/VaultionMobile) >"$work/users-files.md5"
bash scripts/bundle.sh --preset "$preset" "$stick" ||
  { echo "bundle.sh failed on a stick that holds the user's own files" >&2; exit 1; }
(cd "$stick" && md5sum --quiet -c "$work/users-files.md5") || { echo "bundle.sh changed the user's own files" >&2; exit 1; }
chmod a-x "$stick/VaultionMobile"
for line in "Exec=sh \"$stick/VaultionMobile.sh\"" "Icon=$stick/VaultionMobile.png"; do
  grep -qxF "$line" "$stick/VaultionMobile.desktop" || { echo "the desktop entry lacks: $line" >&2; exit 1; }
done

# Each folder holds the encrypted fixture, whose password logs in, and a
# plain file of its own.
cp "$password_fixture" "$stick/carta.txt"
cp "$password_fixture" "$tree/carta.txt"
printf 'Written on the build machine.\nSegunda línea.\n' >"$work/from-tree.plain"
printf 'Written on the stick.\n%s\n' "$(seq 1 300 | tr '\n' ' ')" >"$work/from-stick.plain"
cp "$work/from-tree.plain" "$tree/arbol-from-tree.txt"
cp "$work/from-stick.plain" "$stick/zeta-from-stick.txt"

start_display
start_accessibility

# Every shared object the program has mapped lies in the stick or is one of
# the system's listed libraries; the list is kept in the output folder.
check_maps() {
  local mapped="$out/maps-$1.txt" offending
  awk '$6 ~ /\.so(\.[0-9]+)*$/ { print $6 }' "/proc/$app_pid/maps" | sort -u >"$mapped"
  offending="$(grep -v "^$stick/" "$mapped" | grep -vEf <(printf '%s\n' "$system_libs") || true)"
  if [ -n "$offending" ]; then
    echo "the bundle ($1) has shared objects mapped from outside it that are not on the system list:" >&2
    echo "$offending" >&2
    exit 1
  fi
  if ! grep -q "^$stick/lib/libQt6Core.so.6$" "$mapped" || ! grep -q "^$stick/plugins/platforms/libqxcb.so$" "$mapped"; then
    echo "the bundle ($1) does not run on its own Qt" >&2
    exit 1
  fi
  echo "maps ($1): $(grep -c "^$stick/" "$mapped") objects from the stick, $(grep -vc "^$stick/" "$mapped") from the system"
}

# Selects the file by typing the first letter of its name into the list and
# clicks a button of the Standard bar: 1 Encrypt, 2 Decrypt. The files'
# first letters are unique in their folders: on a busy machine the keys of a
# whole name can come slower than the list's type-ahead waits.
click_for_file() {
  select_row "${1:0:1}"
  click_bar_button "$2"
}

# An encrypted file ends with the trailer ("DDAF" opening its last 512-byte
# sector).
is_encrypted() {
  [ "$(stat -c %s "$1")" -ge 512 ] && [ "$(tail -c 512 "$1" | head -c 4)" = "DDAF" ]
}
wait_encrypted() {
  for _ in $(seq 200); do is_encrypted "$1" && return 0; sleep 0.1; done
  echo "$1 was not encrypted" >&2
  return 1
}
wait_decrypted_to() {
  for _ in $(seq 200); do cmp -s "$1" "$2" && return 0; sleep 0.1; done
  echo "$1 was not decrypted to its plain text" >&2
  return 1
}

start_tree_program() {
  env -C "$tree" VM_REGISTRY_DIR="$work/registry-tree" VM_SECTOR_SIZE=512 QT_QPA_PLATFORM=xcb "$tree_exe" \
    >>"$work/tree-output.txt" 2>&1 &
  app_pid=$!
}

echo "1. the build-tree program encrypts arbol-from-tree.txt"
start_tree_program
log_in
click_for_file arbol-from-tree 1
wait_encrypted "$tree/arbol-from-tree.txt"
sleep 1
stop_program
cp "$tree/arbol-from-tree.txt" "$stick/arbol-from-tree.txt"

echo "2. the bundle through its launcher, without execute bit, from /"
env -C / VM_REGISTRY_DIR="$work/registry-stick" VM_SECTOR_SIZE=512 sh "$stick/VaultionMobile.sh" /log 2 \
  >"$work/stick-output.txt" 2>&1 &
app_pid=$!
wait_window '^Vaultion Mobile$' >/dev/null
if [ "$(readlink "/proc/$app_pid/exe")" = "$(readlink -f "$stick/VaultionMobile")" ]; then
  echo "the launcher started the program although it is not executable" >&2
  exit 1
fi
check_maps launcher
log_in bundle-01-start-screen.png
log="$(ls "$stick"/VaultionMobileData/Logs/VaultionMobile_*.log)"
grep -q "InitInstance() - wrong password" "$log" || { echo "the login was not logged in $log" >&2; exit 1; }
echo "log: $log"
shot "$main" bundle-02-main-window.png
click_for_file arbol-from-tree 2
wait_decrypted_to "$stick/arbol-from-tree.txt" "$work/from-tree.plain"
click_for_file zeta-from-stick 1
wait_encrypted "$stick/zeta-from-stick.txt"
sleep 1
click_list_space
shot "$main" bundle-03-after-decrypt-and-encrypt.png
# Select all at the device's top folder, then Encrypt: the user's files are
# encrypted; every file the bundle laid (its list names them), the list and
# the data folder stay as they are, the report names them in one line and
# fits the screen, and the program goes on (and starts again below, 4a).
(cd "$stick" && md5sum -- .VaultionMobile.files && xargs -d '\n' md5sum -- <.VaultionMobile.files) >"$work/laid-files.md5"
select_all_rows
click_bar_button 1
wait_encrypted "$stick/arbol-from-tree.txt"
wait_report
window_texts '^Vaultion Mobile$' >"$out/report-after-select-all-and-encrypt.txt"
shot_root bundle-04-report-after-select-all-and-encrypt.png
own_lines="$(grep -c '^Los archivos propios del programa en "'"$stick"'"' "$out/report-after-select-all-and-encrypt.txt" || true)"
if [ "$own_lines" != 1 ] || grep -q 'otro programa' "$out/report-after-select-all-and-encrypt.txt"; then
  echo "the report does not name the program's own files in one line:" >&2
  cat "$out/report-after-select-all-and-encrypt.txt" >&2
  exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$report")"
if [ "$((X + WIDTH))" -gt 1280 ] || [ "$((Y + HEIGHT))" -gt 900 ]; then
  echo "the report (${WIDTH}x$HEIGHT at $X,$Y) does not fit the 1280x900 screen" >&2
  exit 1
fi
(cd "$stick" && md5sum --quiet -c "$work/laid-files.md5") || { echo "Encrypt changed files the bundle laid" >&2; exit 1; }
for file in "$stick"/VaultionMobileData/Logs/*; do
  ! is_encrypted "$file" || { echo "Encrypt encrypted the program's log $file" >&2; exit 1; }
done
kill -0 "$app_pid" 2>/dev/null || { echo "the program ended after Select all and Encrypt" >&2; exit 1; }
xdotool key Return
stop_program

echo "3. the build-tree program decrypts zeta-from-stick.txt"
cp "$stick/zeta-from-stick.txt" "$tree/zeta-from-stick.txt"
start_tree_program
log_in
click_for_file zeta-from-stick 2
wait_decrypted_to "$tree/zeta-from-stick.txt" "$work/from-stick.plain"
stop_program

echo "4a. the bundle with an empty environment, its launcher after Select all and Encrypt"
env -C / -i HOME="$work/home" DISPLAY="$DISPLAY" sh "$stick/VaultionMobile.sh" >"$work/clean-output.txt" 2>&1 &
app_pid=$!
start="$(wait_window '^Vaultion Mobile$')"
check_maps clean-environment
shot "$start" bundle-05-clean-environment.png
stop_program

echo "4b. the bundle with the system's Qt 6, ICU, Crypto++, OpenSSL and C++ runtime hidden"
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "no mount namespace here (needs root): the starts with hidden libraries and on a read-only medium were left out"
  exit 0
fi
# The system's copies of the stick's Qt 6, ICU, Crypto++ and OpenSSL
# libraries, Qt's plugin folder and OpenSSL's module folder. (Hiding every
# library the stick carries would break the system's own mount command.) The
# system's C++ runtime is hidden too, as on a computer whose own is too old:
# the launcher must take the stick's copy.
hidden=()
for library in "$stick"/lib/lib{Qt6,icu,crypto++,crypto.,ssl.}* "$stick"/lib/compat/*; do
  system_copy="$(ldconfig -p | awk -v name="$(basename "$library")" '$1 == name && $NF ~ /^\// { print $NF }' | head -n 1)"
  [ -n "$system_copy" ] && hidden+=("$(readlink -f "$system_copy")")
done
qt_plugins="$("$(pkg-config --variable=bindir Qt6Core)/qtpaths6" --query QT_INSTALL_PLUGINS)"
ossl_modules="$(pkg-config --variable=modulesdir libcrypto)"
touch "$work/empty-file"
mkdir -p "$work/empty-folder"
printf '%s\n' "${hidden[@]}" "$qt_plugins" "$ossl_modules" >"$out/hidden-in-namespace.txt"
# shellcheck disable=SC2016
env -C / HOME_FOR_APP="$work/home" STICK="$stick" unshare -m --propagation private sh -c '
  empty_file="$1"; empty_folder="$2"; shift 2
  for path in "$@"; do
    if [ -d "$path" ]; then mount --bind "$empty_folder" "$path"; else mount --bind "$empty_file" "$path"; fi || exit 1
  done
  exec env -i HOME="$HOME_FOR_APP" DISPLAY="$DISPLAY" sh "$STICK/VaultionMobile.sh"' \
  sh "$work/empty-file" "$work/empty-folder" "${hidden[@]}" "$qt_plugins" "$ossl_modules" \
  >"$work/namespace-output.txt" 2>&1 &
app_pid=$!
start="$(wait_window '^Vaultion Mobile$')" || { cat "$work/namespace-output.txt" >&2; exit 1; }
check_maps mount-namespace
if ! grep -q "^$stick/lib/compat/libstdc++.so.6$" "$out/maps-mount-namespace.txt"; then
  echo "the launcher did not take the stick's C++ runtime where the system's is unusable" >&2
  exit 1
fi
shot "$start" bundle-06-system-libraries-hidden.png
stop_program

echo "5. the bundle on a read-only medium, asked for a log"
# The log folder cannot be made: the program says so (message 10037) and
# goes on to its start screen.
env -C / VM_REGISTRY_DIR="$work/registry-stick" STICK="$stick" unshare -m --propagation private sh -c '
  mount --bind "$STICK" "$STICK" && mount -o remount,bind,ro "$STICK" || exit 1
  exec sh "$STICK/VaultionMobile.sh" /log' >"$work/read-only-output.txt" 2>&1 &
app_pid=$!
message="$(wait_window '^Vaultion Mobile$')" || { cat "$work/read-only-output.txt" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$message")"
if [ "$WIDTH" -ge 800 ]; then
  echo "the read-only start showed its start screen without the logging message" >&2
  exit 1
fi
shot "$message" bundle-07-read-only-logging-failed.png
xdotool windowfocus --sync "$message" 2>/dev/null || xdotool windowfocus "$message"
xdotool key Return
for _ in $(seq 100); do
  start="$(xdotool search --onlyvisible --name '^Vaultion Mobile$' 2>/dev/null | head -n 1 || true)"
  if [ -n "$start" ] && eval "$(xdotool getwindowgeometry --shell "$start")" && [ "$WIDTH" -ge 800 ]; then break; fi
  start=""
  sleep 0.1
done
[ -n "$start" ] || { echo "no start screen after the logging message" >&2; exit 1; }
shot "$start" bundle-08-read-only-start-screen.png
stop_program
echo "the bundle passed its checks; pictures and maps in $out"
