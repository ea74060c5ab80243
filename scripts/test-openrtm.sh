#!/usr/bin/env bash
# Builds the project against a real OpenRTM-aist of ../shared/openrtm/ (1.1.2,
# 1.2.2 or 2.0.2; installed first where missing) in build-openrtm-VERSION/ and
# runs the portable tests there (ctest -LE bundled-only; the browser test,
# which needs the bundled build's browser tools, is left to it). 1.x are found
# through their openrtm-aist.pc, 2.0 through its shipped OpenRTMConfig.cmake.
#
#   scripts/test-openrtm.sh VERSION [ctest arguments...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=${1:?usage: $0 VERSION [ctest arguments...]}
shift
# The installer is idempotent; without it, the build already in /opt.
installer=$here/../shared/openrtm/install.sh
if [ -f "$installer" ]; then
  prefix=$(bash "$installer" "$version" | tail -n 1)
else
  prefix=/opt/openrtm-$version
fi
[ -d "$prefix" ] || { echo "$0: no OpenRTM-aist $version at $prefix" >&2; exit 1; }
build=$here/build-openrtm-$version
case "$version" in
  1.*) export PKG_CONFIG_PATH=$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
       args=() ;;
  2.*) args=(-DOpenRTM_DIR="$prefix/lib/openrtm-${version%.*}/cmake") ;;
  *) echo "$0: unknown OpenRTM-aist version $version" >&2; exit 2 ;;
esac
export LD_LIBRARY_PATH=$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
jobs=${QUILLON_JOBS:-$(nproc)}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_MIDDLEWARE=openrtm "${args[@]}"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600 -LE 'bundled-only|browser' "$@"
