#!/bin/sh
# Starts Vaultion Mobile from the folder this script lies in, the device:
#
#     sh /media/USER/STICK/VaultionMobile.sh [/log [2]]
#     sh /media/USER/STICK/VaultionMobile.sh --refresh-desktop-entry
#
# The device folder becomes the current folder, as when the program is
# started from the device on its original platform. FAT and exFAT sticks
# are usually mounted without execute bits, so the program is started
# through the system's dynamic loader when it is not executable. Where the
# computer's C++ runtime is missing or older than the one the program was
# built with, the folder's own copy (lib/compat) serves this process only;
# programs it starts get the computer's own. The second form only brings the
# desktop entry beside it up to date (and writes it where it is missing).
loader=/lib64/ld-linux-x86-64.so.2
program=./VaultionMobile

case $0 in
*/*) cd -- "${0%/*}" || exit 1 ;;
esac

# The loader lists what the program needs and says which of it is missing,
# too old or broken, without starting it.
cxx_runtime_unfit() {
  LD_TRACE_LOADED_OBJECTS=1 LD_WARN=yes "$loader" "$program" 2>&1 |
    grep -q -e 'lib\(stdc++\|gcc_s\)\.so.*not found' -e 'error while loading shared libraries: [^ ]*lib\(stdc++\|gcc_s\)'
}

# The desktop entry beside this script names the launcher and the padlock by
# absolute paths (file managers do not resolve relative ones), which change
# with the place the device is mounted; each start brings them up to date.
# In Exec the path is quoted, with the quoting's and the entry's escapes. The
# entry is written as a new file of its own beside it (mktemp) and renamed
# over the name, so a link or FIFO put at the name is replaced, never
# followed or waited on; an entry the user made read-only stays as it is.
desktop_entry() {
  quoted=$(printf '%s' "$PWD/VaultionMobile.sh" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
  icon=$(printf '%s' "$PWD/VaultionMobile.png" | sed -e 's/\\/\\\\/g')
  printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Vaultion Mobile' \
    'Comment=Encrypts and decrypts the files of this device' 'Terminal=false' 'Categories=Utility;Security;' \
    "Exec=sh \"$quoted\"" "Icon=$icon"
}
refresh_desktop_entry() {
  entry=VaultionMobile.desktop
  [ -w . ] || return 0
  content=$(desktop_entry)
  if [ -f "$entry" ] && [ ! -L "$entry" ]; then
    [ -w "$entry" ] || return 0
    [ "$(cat -- "$entry")" = "$content" ] && return 0
  fi
  new=$(mktemp .VaultionMobile.desktop.XXXXXX 2>/dev/null) || return 0
  if printf '%s\n' "$content" >"$new"; then
    # FAT and exFAT keep no modes.
    chmod 0755 "$new" 2>/dev/null
    mv -f -T -- "$new" "$entry" 2>/dev/null && return 0
  fi
  rm -f -- "$new"
  return 0
}

refresh_desktop_entry
[ "$*" = --refresh-desktop-entry ] && exit 0
if cxx_runtime_unfit; then
  exec "$loader" --library-path "$PWD/lib/compat" "$program" "$@"
fi
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
exec "$loader" "$program" "$@"
