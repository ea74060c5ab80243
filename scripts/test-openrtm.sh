#!/usr/bin/env bash
# Builds the project against a real OpenRTM-aist VERSION and runs every test
# that holds for either middleware (ctest -LE bundled-only) in
# ./build-openrtm-VERSION. The release comes from ../shared/openrtm beside
# the repository ($QUILLON_OPENRTM_INSTALLER names another install.sh), whose
# install.sh installs it once and prints its prefix.
set -euo pipefail
version=${1:?usage: scripts/test-openrtm.sh VERSION (e.g. 1.1.2)}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
installer=${QUILLON_OPENRTM_INSTALLER:-$here/../shared/openrtm/install.sh}
[ -f "$installer" ] || { echo "test-openrtm.sh: no $installer" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
prefix=$($sudo bash "$installer" "$version" | tail -n 1)
[ -d "$prefix" ] || { echo "test-openrtm.sh: $installer printed no prefix" >&2; exit 2; }
build=$here/build-openrtm-$version
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
QUILLON_BUILD_DIR=$build \
  QUILLON_CMAKE_ARGS="-DQUILLON_MIDDLEWARE=openrtm ${QUILLON_CMAKE_ARGS:-}" \
  "$here/scripts/setup.sh"
cd "$build"
# The browser test runs alone (RUN_SERIAL): it measures the host's speed.
ctest --output-on-failure -j "$(nproc)" --timeout 600 -LE bundled-only
