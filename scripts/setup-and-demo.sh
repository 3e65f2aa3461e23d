#!/usr/bin/env bash
# Sets up a fresh machine, builds both modules and the default sample kit,
# installs them (default: ~/.vst3 and ~/.vst, or the prefix given as $1),
# and renders the demo tune through the installed VST3 module.
set -euo pipefail
source "$(dirname "$0")/common.sh"

PREFIX="${1:-$HOME}"

bash "$TONKEL_ROOT/scripts/install-deps.sh"
tonkel_configure
tonkel_build Tonkel_VST3 Tonkel_VST tonkel_kit tonkel-render
cmake --install "$TONKEL_BUILD" --prefix "$PREFIX" --component Tonkel >/dev/null
echo "Installed: $PREFIX/.vst3/Tonkel.vst3 and $PREFIX/.vst/Tonkel.so (samples in Tonkel/ beside each)"

mkdir -p "$TONKEL_ROOT/out"
DEMO_WAV="$TONKEL_ROOT/out/demo.wav"
"$TONKEL_BUILD/tools/render/tonkel-render" \
    --module "$PREFIX/.vst3/Tonkel.vst3" \
    --midi "$TONKEL_ROOT/examples/demo.mid" \
    --out "$DEMO_WAV"
echo "Demo rendered: $DEMO_WAV"
