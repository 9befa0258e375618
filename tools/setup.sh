#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tarnwick
# needs. Idempotent: only what is missing is installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libsqlite3-dev libimgui-dev libglfw3-dev libgl-dev libx11-dev libssl-dev
  libzip-dev zlib1g-dev libfontconfig-dev libargon2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # run
  fonts-dejavu-core xdg-utils poppler-utils
  # test: a real window under a virtual display, typed into and looked at
  xvfb xdotool x11-utils imagemagick tesseract-ocr tesseract-ocr-eng
  sqlite3 zip time
  # the Windows program: cross-built with mingw-w64 from Debian's sources,
  # tested under Wine on the virtual display
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 libgnutls30 tcl dpkg-dev
  googletest ninja-build libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
