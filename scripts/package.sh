#!/usr/bin/env bash
# Builds the Debian package (vorelin-speedtest_<version>_<arch>.deb) of the program and its echo helper
# with CPack, in build-deb/ (or $BUILD_DIR), and prints its path. Install it with
#   apt-get install ./build-deb/vorelin-speedtest_*.deb      (or dpkg -i, then apt-get -f install)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-deb}

scripts/setup.sh
# Packaged files live under /usr; only the program and the helper need building. The same
# optimisation as every other build (CPack strips the binaries).
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@" >/dev/null
cmake --build "$build_dir" --target vorelin-speedtest echohelper
rm -f "$build_dir"/vorelin-speedtest_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls "$build_dir"/vorelin-speedtest_*.deb)
echo "package: $deb"
