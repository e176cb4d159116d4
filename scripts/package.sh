#!/usr/bin/env bash
# Builds the Debian package (vorelin-speedtest_<version>_<arch>.deb) with CPack, in build-deb/
# (or $BUILD_DIR), and prints its path. Extra arguments go to cmake, for example
#   scripts/package.sh -DSHIPPED_HOST_LISTS=/path/to/lists -DPACKAGE_MAINTAINER="Name <addr>"
# Install it with
#   apt-get install ./build-deb/vorelin-speedtest_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-deb}

scripts/setup.sh --package
# Debian's hardening flags, all of them (bind-now too), as a Debian build gets them; the
# preprocessor's (_FORTIFY_SOURCE) go with the compiler's, since CMake reads no CPPFLAGS.
# Their file prefix map keeps this folder's path out of the binaries.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# Stack clash protection too, which hardening-check looks for and Debian 12's set leaves out.
CXXFLAGS="$CXXFLAGS -fstack-clash-protection"
# Packaged files live under /usr; only what the package holds needs building.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" "$@" >/dev/null
cmake --build "$build_dir" --target vorelin-speedtest echohelper vorelin-speedtest-report package-files
rm -f "$build_dir"/vorelin-speedtest_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls "$build_dir"/vorelin-speedtest_*.deb)
echo "package: $deb"
