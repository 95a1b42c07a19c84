#!/usr/bin/env bash
# Installs every Debian package the client needs to build, run and be tested headless.
# Idempotent and non-interactive: when everything is present it exits at once without touching apt.
set -euo pipefail

PKGS=(
  # toolchain and build speed
  g++ cmake ninja-build pkg-config ccache mold
  # window, GL loading, maths, audio, images, compression, hashing, JSON, formatting, threads, UUIDs
  libglfw3-dev libepoxy-dev libglm-dev libopenal-dev libstb-dev zlib1g-dev libxxhash-dev
  rapidjson-dev libfmt-dev libtbb-dev uuid-dev
  # touch contacts: an X connection of the client's own selecting XInput 2.2 touch events on the
  # window, found through GLFW's native-access header (which includes the RandR header)
  libx11-dev libxi-dev libxrandr-dev
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # headless runs and checks: virtual display, software GL, input injection, screenshots, audio, hashes
  xvfb xauth libgl1-mesa-dri xdotool imagemagick sox xxhash
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PKGS[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${#missing[@]} missing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
