#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang ccache pkg-config binutils lld
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  libcairo2-dev libpixman-1-dev libfreetype-dev fonts-dejavu-core libsdl2-dev
  libplist-utils libharfbuzz-bin pngcheck
  zlib1g-dev libplist-dev nlohmann-json3-dev
  xvfb xdotool imagemagick x11-utils pngcheck libxml2-utils
  python3 python3-numpy python3-pil python3-scipy
  libsndfile1-dev sndfile-programs sox libimage-exiftool-perl libltc-dev
  libasound2-dev alsa-utils python3-mido python3-rtmidi
  juce-modules-source juce-modules-source-data libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libfontconfig1-dev libcurl4-openssl-dev libpng-dev libjpeg-dev lilv-utils openssl ca-certificates
  lv2-dev sordi
  libavahi-client-dev
  libjack-jackd2-dev jackd2
  libdbus-1-dev dbus-daemon
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  log=$(mktemp)
  if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  rm -f "$log"
fi
