#!/usr/bin/env bash
# Installs the Debian packages Quillon needs (only those missing), then
# configures and builds the project in ./build (or $QUILLON_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLON_BUILD_DIR:-$here/build}

packages=(build-essential cmake pkg-config googletest libgtest-dev
          omniidl libomniorb4-dev libcos4-dev omniorb-nameserver omniorb-idl omniorb
          nlohmann-json3-dev libbenchmark-dev iproute2)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILLON_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
