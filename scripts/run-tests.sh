#!/usr/bin/env bash
# Installs what is missing, builds everything the tests need and runs them
# under a private X server (the editor tests open real OpenGL windows), then
# validates every plug-in module with pluginval (when ../shared has it).
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$TONKEL_ROOT/scripts/install-deps.sh"
tonkel_configure
cmake --build "$TONKEL_BUILD" -j "$TONKEL_JOBS"

(cd "$TONKEL_BUILD" && xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$TONKEL_JOBS" "$@")

bash "$TONKEL_ROOT/scripts/run-pluginval.sh"
