#!/usr/bin/env bash
# Builds everything (installing what is missing) against the bundled
# middleware, whatever OpenRTM-aist the machine has, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLON_BUILD_DIR:-$here/build}
QUILLON_CMAKE_ARGS="-DQUILLON_MIDDLEWARE=bundled ${QUILLON_CMAKE_ARGS:-}" "$here/scripts/setup.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
