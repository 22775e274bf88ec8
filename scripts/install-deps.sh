#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those still missing,
# and generates the de_DE.UTF-8 locale that the number-format tests use.
# xdotool, x11-apps (xwd) and imagemagick serve the screenshot and bundle
# scripts, which find the program's controls through its accessibility tree:
# at-spi2-core and dbus-daemon give the buses, python3-gi and gir1.2-atspi-2.0
# the system Python's client. patchelf, Qt's private core headers and Qt's own
# translations serve the self-contained folder (scripts/bundle.sh) and show
# Qt's own texts (file pickers, standard buttons) in the program's languages;
# libx11-dev gives the lock keys' state on X11. p11-kit's proxy module is where
# the program finds smart cards (libp11-kit-dev gives the PKCS#11 header);
# softhsm2 is the software card the smart-card tests create. gdb prints the
# stacks of a test that runs past its time. clang builds the tsan preset and
# runs its thread-safety analysis as it compiles; mold links the programs.
# exfatprogs (mkfs.exfat) and exfat-fuse (its FUSE driver) make and serve the
# tests' exFAT sticks.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libssl-dev libcrypto++-dev zlib1g-dev libblkid-dev
  p11-kit p11-kit-modules libp11-kit-dev softhsm2
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev gdb
  xvfb xauth locales python3 clang clang-format
  xdotool x11-apps imagemagick at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0
  patchelf qt6-base-private-dev qt6-translations-l10n mold
  exfatprogs exfat-fuse
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  if [ -f /etc/locale.gen ] && grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi
