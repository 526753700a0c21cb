#!/usr/bin/env bash
# Installs every Debian package kolvane needs to build, run and test.
# This is the one place where the project's dependencies are named.
set -euo pipefail

BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libasound2-dev libpng-dev libtelnet-dev libboost-dev libssl-dev libchafa-dev
  vgabios
  ncurses-bin  # tic compiles the DOS shell's terminal type; the tests read it with infocmp and tput
)
# Real peers and tools the tests talk to or look through.
TEST_PACKAGES=(
  socat lrzsz websocketd python3-websockets tmux openssl ghostscript
  xvfb  # a display for the sdl front end in the idle benchmark
  zsh  # the DOS shell's prompt is tested with the shells it knows
  man-db desktop-file-utils
)
# Making the Debian package (cpack -G DEB: dpkg-shlibdeps finds the library dependencies).
PACKAGE_PACKAGES=(
  dpkg-dev file
)

missing=()
for p in "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
