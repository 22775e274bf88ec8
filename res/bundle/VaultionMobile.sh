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
# desktop entry beside it up to date.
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
# In Exec the path is quoted, with the quoting's and the entry's escapes.
refresh_desktop_entry() {
  entry=VaultionMobile.desktop
  [ -f "$entry" ] && [ -w "$entry" ] && [ -w . ] || return 0
  quoted=$(printf '%s' "$PWD/VaultionMobile.sh" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
  icon=$(printf '%s' "$PWD/VaultionMobile.png" | sed -e 's/\\/\\\\/g')
  if grep -qxF "Exec=sh \"$quoted\"" "$entry" && grep -qxF "Icon=$icon" "$entry"; then return 0; fi
  { grep -v -e '^Exec=' -e '^Icon=' "$entry" && printf 'Exec=sh "%s"\nIcon=%s\n' "$quoted" "$icon"; } >"$entry.new" 2>/dev/null &&
    mv -f "$entry.new" "$entry" 2>/dev/null || rm -f "$entry.new" 2>/dev/null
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
