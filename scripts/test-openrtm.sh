#!/usr/bin/env bash
# Builds the project against a real OpenRTM-aist VERSION (1.1.2, 1.2.2 or
# 2.0.2) and runs every test that holds for either middleware (ctest -LE
# bundled-only) in ./build-openrtm-VERSION; further arguments go to ctest.
# The release comes from ../shared/openrtm beside the repository
# ($QUILLON_OPENRTM_INSTALLER names another install.sh), whose install.sh
# installs it once and prints its prefix. 1.x are found through their
# openrtm-aist.pc, 2.0 through the CMake package it ships.
set -euo pipefail
version=${1:?usage: scripts/test-openrtm.sh VERSION (1.1.2, 1.2.2 or 2.0.2) [ctest arguments]}
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
installer=${QUILLON_OPENRTM_INSTALLER:-$here/../shared/openrtm/install.sh}
[ -f "$installer" ] || { echo "test-openrtm.sh: no $installer" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
prefix=$($sudo bash "$installer" "$version" | tail -n 1)
[ -d "$prefix" ] || { echo "test-openrtm.sh: $installer printed no prefix" >&2; exit 2; }
build=$here/build-openrtm-$version
case "$version" in
  1.*) export PKG_CONFIG_PATH=$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
       line_args="" ;;
  2.*) line_args="-DOpenRTM_DIR=$prefix/lib/openrtm-${version%.*}/cmake" ;;
  *) echo "test-openrtm.sh: unknown OpenRTM-aist version $version" >&2; exit 2 ;;
esac
QUILLON_BUILD_DIR=$build \
  QUILLON_CMAKE_ARGS="-DQUILLON_MIDDLEWARE=openrtm $line_args ${QUILLON_CMAKE_ARGS:-}" \
  "$here/scripts/setup.sh"
cd "$build"
# The browser test runs alone (RUN_SERIAL): it measures the host's speed.
ctest --output-on-failure -j "$(nproc)" --timeout 600 -LE bundled-only "$@"
