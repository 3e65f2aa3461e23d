#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tonkel needs
# (with "build": only what building, installing and rendering need).
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

# What building, installing and rendering needs (the README's first command).
BUILD_PACKAGES=(
  build-essential cmake pkg-config ccache git
  juce-modules-source fst-dev
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxcomposite-dev libgl-dev libgl1-mesa-dri
  libflac-dev libvorbis-dev libogg-dev libcurl4-gnutls-dev
  libjack-jackd2-dev
  libsndfile1-dev libsamplerate0-dev libaubio-dev
)

# What the tests, the checks and the package need besides.
TEST_PACKAGES=(
  libgtest-dev googletest
  clang libclang-rt-14-dev clang-tidy clang-format
  xvfb xauth x11-utils imagemagick
  python3 zopfli
  lilv-utils sordi lv2-dev
  jalv muse jackd2 jack-capture xdotool libxtst-dev
  libasound2-plugins desktop-file-utils
  dpkg-dev lintian devscripts mmdebstrap
  sox libsndfile1
  lame
  man-db groff-base
)

# "build": the first set alone; no argument: both.
case "${1:-all}" in
  build) PACKAGES=("${BUILD_PACKAGES[@]}") ;;
  all)   PACKAGES=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)     echo "usage: install-deps.sh [build|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
