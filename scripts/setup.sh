#!/usr/bin/env bash
# Installs, from Debian packages, whatever building, testing, the lab and the window need.
# With --package also what building and checking the Debian package needs (scripts/package.sh,
# scripts/check-package.sh), kept apart so that ./run and ./test stay lean.
# Idempotent: does nothing when everything is present.
# usage: scripts/setup.sh [--package]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
  iproute2 libcap2-bin util-linux procps
  xvfb xauth x11-apps imagemagick xdotool
  clang libclang-rt-14-dev clang-format
  iputils-ping fping tcpdump
  locales
  libseccomp-dev
  libsqlite3-dev sqlite3 chromium
  dbus python3-dbus python3-gi dunst libnotify-bin
  at-spi2-core python3-pyatspi
)
if [ "${1:-}" = --package ]; then
  # dpkg-buildflags and dpkg-shlibdeps; lintian; hardening-check; the metadata validators; man
  # for the manual page; Qt's SVG module for redrawing the icons (target icons).
  packages+=(
    dpkg-dev lintian devscripts
    appstream desktop-file-utils man-db qt6-svg-dev
  )
fi

# A locale with a decimal comma, so the window test can show that figures do not follow it.
ensure_locales() {
  locale -a 2>/dev/null | grep -qx 'de_DE.utf8' && return 0
  local run=()
  [ "$(id -u)" -ne 0 ] && run=(sudo)
  echo "setup: generating the locale de_DE.UTF-8"
  "${run[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  ensure_locales
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  echo "setup: not root; installing with sudo (it may ask for your password)"
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_locales
