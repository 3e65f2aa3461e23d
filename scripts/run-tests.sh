#!/usr/bin/env bash
# Installs what is missing, builds everything the tests need and runs them
# under a private X server (the editor tests open real OpenGL windows), with
# the Debian package built before them and checked unpacked after; validates every
# plug-in module with pluginval (when ../shared has it). In CI a warning in
# the project's own code fails the build.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# The user's own sounds (model/OwnSounds.h) stay out of every test: each
# program and host the tests start looks in an empty folder of the build's.
export XDG_DATA_HOME="${TONKEL_TEST_DATA_HOME:-$TONKEL_ROOT/build/test-data-home}"
mkdir -p "$XDG_DATA_HOME"

bash "$TONKEL_ROOT/scripts/install-deps.sh"
tonkel_configure ${CI:+-DTONKEL_WERROR=ON}
cmake --build "$TONKEL_BUILD" -j "$TONKEL_JOBS"

# The package's build (the system layout) comes first: a test installs it.
echo "Building the Debian package"
mapfile -t debs < <(bash "$TONKEL_ROOT/scripts/build-package.sh" | tail -n 2)

(cd "$TONKEL_BUILD" && xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$TONKEL_JOBS" "$@")

echo "Checking the Debian package"
bash "$TONKEL_ROOT/tests/package/check-package.sh" "${debs[@]}"

bash "$TONKEL_ROOT/scripts/run-pluginval.sh"
