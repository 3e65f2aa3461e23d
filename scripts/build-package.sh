#!/usr/bin/env bash
# Builds the Debian packages tonkel_<version>_amd64.deb and its sample kit,
# tonkel-data_<version>_all.deb, from the install rules, in a build folder of
# its own with the system layout (prefix /usr). The compiler cache makes this
# mostly a matter of linking after a normal build. Prints the packages' paths
# on its last two lines, tonkel's first.
set -euo pipefail
source "$(dirname "$0")/common.sh"

deb_build="${TONKEL_DEB_BUILD:-$TONKEL_ROOT/build-deb}"
cmake -S "$TONKEL_ROOT" -B "$deb_build" -DCMAKE_BUILD_TYPE=Release \
      -DTONKEL_INSTALL_LAYOUT=system -DCMAKE_INSTALL_PREFIX=/usr -DTONKEL_BUILD_TESTS=OFF \
      ${CI:+-DTONKEL_WERROR=ON} "$@" >/dev/null
cmake --build "$deb_build" -j "$TONKEL_JOBS" >/dev/null
(cd "$deb_build" && cpack -G DEB >/dev/null)
source "$deb_build/generated/tonkel-formats.sh"
version="$TONKEL_VERSION"
for deb in "$deb_build/tonkel_${version}_amd64.deb" "$deb_build/tonkel-data_${version}_all.deb"; do
  [ -f "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }
  echo "$deb"
done
