#!/usr/bin/env bash
# Builds the Debian package tonkel_<version>_amd64.deb from the install rules,
# in a build folder of its own with the system layout (prefix /usr). The
# compiler cache makes this mostly a matter of linking after a normal build.
# Prints the package's path on its last line.
set -euo pipefail
source "$(dirname "$0")/common.sh"

deb_build="${TONKEL_DEB_BUILD:-$TONKEL_ROOT/build-deb}"
cmake -S "$TONKEL_ROOT" -B "$deb_build" -DCMAKE_BUILD_TYPE=Release \
      -DTONKEL_INSTALL_LAYOUT=system -DCMAKE_INSTALL_PREFIX=/usr -DTONKEL_BUILD_TESTS=OFF \
      ${CI:+-DTONKEL_WERROR=ON} "$@" >/dev/null
cmake --build "$deb_build" -j "$TONKEL_JOBS" >/dev/null
(cd "$deb_build" && cpack -G DEB >/dev/null)
ls "$deb_build"/tonkel_*_amd64.deb | tail -n 1
