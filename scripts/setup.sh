#!/usr/bin/env bash
# Installs the Debian packages Quillon needs (only those missing), then
# configures and builds the project in ./build (or $QUILLON_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLON_BUILD_DIR:-$here/build}

packages=(build-essential cmake pkg-config googletest libgtest-dev
          omniidl libomniorb4-dev libcos4-dev omniorb-nameserver omniorb-idl omniorb
          nlohmann-json3-dev libbenchmark-dev iproute2
          libmicrohttpd-dev libcpp-httplib-dev libpng-dev libssl-dev chromium)
# Node.js with npm, unless one is there already (it may come from elsewhere
# than Debian, with npm inside).
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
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

# puppeteer-core for the browser tests, as package-lock.json pins it, into
# the build tree; again only when the lock file changed.
browser=$build/browser
lock=$here/tests/browser/package-lock.json
if ! cmp -s "$lock" "$browser/package-lock.json" || [ ! -d "$browser/node_modules/puppeteer-core" ]; then
  mkdir -p "$browser"
  cp "$here/tests/browser/package.json" "$lock" "$browser/"
  (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
