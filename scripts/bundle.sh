#!/usr/bin/env bash
# Lays the program onto DEST (a mounted stick or any folder) as a
# self-contained folder that runs on another Linux computer without
# installing anything:
#
#     bash scripts/bundle.sh [--preset NAME] DEST
#
#   VaultionMobile           the program (RUNPATH $ORIGIN/lib)
#   VaultionMobile.sh        the launcher: sh DEST/VaultionMobile.sh
#   VaultionMobile.desktop   the desktop entry, with VaultionMobile.png
#   qt.conf                  points Qt at plugins/ and translations/
#   lib/                     the libraries a desktop cannot be assumed to
#                            have; lib/ossl-modules the OpenSSL legacy
#                            provider; lib/compat the C++ runtime for
#                            computers whose own is older
#   plugins/  translations/  Qt's platform and input plugins, Qt's own texts
#
# The libraries left to the computer are listed in
# scripts/bundle-system-libs.txt. The preset (default release) is built
# first. A second run over the same DEST replaces only what the first laid
# (listed in DEST/.VaultionMobile.files).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

preset=release
while [ $# -gt 0 ]; do
  case "$1" in
  --preset) preset="$2"; shift 2 ;;
  -*) echo "usage: bash scripts/bundle.sh [--preset NAME] DEST" >&2; exit 2 ;;
  *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: bash scripts/bundle.sh [--preset NAME] DEST" >&2; exit 2; }
dest="$(realpath -m "$1")"

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target VaultionproMobile
exe="$root/build/$preset/VaultionproMobile/VaultionproMobile"
started=$(date +%s%N)

qt_bin="$(pkg-config --variable=bindir Qt6Core)"
qt_plugins="$("$qt_bin/qtpaths6" --query QT_INSTALL_PLUGINS)"
qt_translations="$("$qt_bin/qtpaths6" --query QT_INSTALL_TRANSLATIONS)"
ossl_modules="$(pkg-config --variable=modulesdir libcrypto)"
system_libs="$(grep -v -e '^#' -e '^$' "$root/scripts/bundle-system-libs.txt")"

stage="$(mktemp -d "$root/build/bundle-stage.XXXXXX")"
trap 'rm -rf "$stage"' EXIT

# The program, Qt's plugins that the xcb platform needs or that typing
# (compose and dead keys, input methods) goes through, and the provider that
# holds RC4. PNG, the only image format the program reads, is built into Qt.
plugins=(
  platforms/libqxcb.so
  xcbglintegrations/libqxcb-glx-integration.so
  xcbglintegrations/libqxcb-egl-integration.so
  platforminputcontexts/libcomposeplatforminputcontextplugin.so
  platforminputcontexts/libibusplatforminputcontextplugin.so
)
mkdir -p "$stage/lib/compat" "$stage/lib/ossl-modules" "$stage/translations"
install -m 0755 "$exe" "$stage/VaultionMobile"
strip --strip-debug "$stage/VaultionMobile"
for plugin in "${plugins[@]}"; do
  install -D -m 0644 "$qt_plugins/$plugin" "$stage/plugins/$plugin"
done
install -m 0644 "$ossl_modules/legacy.so" "$stage/lib/ossl-modules/legacy.so"

# Every library the program, a plugin or the provider needs, as the build
# machine resolves it: left to the computer, carried in lib/compat (the C++
# runtime) or carried in lib/.
elves=("$stage/VaultionMobile" "$stage/lib/ossl-modules/legacy.so")
for plugin in "${plugins[@]}"; do elves+=("$stage/plugins/$plugin"); done
for elf in "${elves[@]}"; do
  if ldd "$elf" | grep -q 'not found'; then
    echo "unresolved libraries of $elf:" >&2
    ldd "$elf" | grep 'not found' >&2
    exit 1
  fi
  ldd "$elf" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'
done | sort -u | while read -r library; do
  name="$(basename "$library")"
  case "$name" in
  libstdc++.so.* | libgcc_s.so.*) install -m 0644 "$library" "$stage/lib/compat/$name" ;;
  *) grep -qEf <(printf '%s\n' "$system_libs") <<<"$library" || install -m 0644 "$library" "$stage/lib/$name" ;;
  esac
done

# Each file finds the libraries beside it or in lib/ by its own folder.
patchelf --set-rpath '$ORIGIN/lib' "$stage/VaultionMobile"
for library in "$stage"/lib/*.so*; do patchelf --set-rpath '$ORIGIN' "$library"; done
patchelf --set-rpath '$ORIGIN/..' "$stage/lib/ossl-modules/legacy.so"
for plugin in "${plugins[@]}"; do patchelf --set-rpath '$ORIGIN/../../lib' "$stage/plugins/$plugin"; done

# The launcher starts the program through the loader the program names.
interpreter="$(patchelf --print-interpreter "$stage/VaultionMobile")"
if ! grep -qxF "loader=$interpreter" "$root/res/bundle/VaultionMobile.sh"; then
  echo "the launcher does not name the program's loader $interpreter" >&2
  exit 1
fi

# Qt's own texts in the program's four languages ("qt_" names "qtbase_" and
# "qtmultimedia_" as its parts).
for language in de en es ru; do
  for catalog in qt qtbase qtmultimedia; do
    install -m 0644 "$qt_translations/${catalog}_$language.qm" "$stage/translations/"
  done
done
printf '[Paths]\nPrefix = .\nPlugins = plugins\nTranslations = translations\n' >"$stage/qt.conf"

install -m 0755 "$root/res/bundle/VaultionMobile.sh" "$stage/VaultionMobile.sh"
install -m 0644 "$root/res/images/program_icon.png" "$stage/VaultionMobile.png"
# The launcher writes the desktop entry (for DEST once it is laid).
sh "$stage/VaultionMobile.sh" --refresh-desktop-entry
[ -f "$stage/VaultionMobile.desktop" ] || { echo "the launcher wrote no desktop entry" >&2; exit 1; }

# Lay the folder onto DEST: first take away what an earlier run laid there,
# never anything else.
# A name taken by a file the earlier run did not lay refuses the whole run
# before anything is taken away.
manifest="$dest/.VaultionMobile.files"
mkdir -p "$dest"
(cd "$stage" && find . -type f -printf '%P\n' | sort) >"$stage.files"
while IFS= read -r file; do
  if [ -e "$dest/$file" ] && ! { [ -f "$manifest" ] && grep -Fxq -- "$file" "$manifest"; }; then
    echo "$dest/$file exists and was not laid by this script; nothing was changed" >&2
    rm -f "$stage.files"
    exit 1
  fi
done <"$stage.files"
if [ -f "$manifest" ]; then
  (cd "$dest" && while IFS= read -r file; do rm -f -- "$file"; done <"$manifest")
  for folder in lib plugins translations; do
    [ -d "$dest/$folder" ] && find "$dest/$folder" -depth -type d -empty -delete
  done
fi
cp -R "$stage"/. "$dest"/
mv -f "$stage.files" "$manifest"
# The launcher writes the desktop entry's paths for DEST.
sh "$dest/VaultionMobile.sh" --refresh-desktop-entry

elapsed_ms=$((($(date +%s%N) - started) / 1000000))
# The highest symbol versions of glibc and the C++ runtime that the files
# this run laid reference (its list names them: the user's files beside them
# are never read): what the computer must offer (the C++ runtime's copy in
# lib/compat, used only where the computer's is older, counts apart).
laid_elves=()
compat_elves=()
while IFS= read -r file; do
  case "$file" in
  lib/compat/*) compat_elves+=("$file") ;;
  VaultionMobile | *.so | *.so.*) laid_elves+=("$file") ;;
  esac
done <"$manifest"
highest() {
  local prefix="$1" versions floor
  shift
  if ! versions="$(cd "$dest" && readelf -V -W -- "$@" 2>&1)"; then
    echo "the version check failed: readelf -V over the files laid in $dest said:" >&2
    echo "$versions" >&2
    return 1
  fi
  floor="$(grep -o "Name: ${prefix}_[0-9.]*" <<<"$versions" | sed 's/Name: //' | sort -Vu | tail -n 1 || true)"
  if [ -z "$floor" ]; then
    echo "the version check failed: no ${prefix} symbol version in $* (laid in $dest)" >&2
    return 1
  fi
  echo "$floor"
}
glibc_floor="$(highest GLIBC "${laid_elves[@]}")"
compat_glibc_floor="$(highest GLIBC "${compat_elves[@]}")"
cxx_floor="$(highest GLIBCXX "${laid_elves[@]}")"
echo "bundle laid onto $dest in $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s:" \
  "$(wc -l <"$manifest") files, $(cd "$dest" && xargs -d '\n' du -cb <"$manifest" | tail -n 1 | cut -f1) bytes;" \
  "needs $glibc_floor ($compat_glibc_floor with lib/compat) and $cxx_floor (else lib/compat)"
