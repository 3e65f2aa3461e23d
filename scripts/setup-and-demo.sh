#!/usr/bin/env bash
# Sets up a fresh machine, builds every format (VST3, VST2, LV2 and the
# standalone program) with the default sample kit, installs them (default:
# into the home folder, or the prefix given as $1) and renders the demo tune
# through the installed VST3 module.
set -euo pipefail
source "$(dirname "$0")/common.sh"

PREFIX="${1:-$HOME}"

bash "$TONKEL_ROOT/scripts/install-deps.sh"
tonkel_configure
tonkel_build tonkel_kit tonkel-render
cmake --install "$TONKEL_BUILD" --prefix "$PREFIX" --component Tonkel >/dev/null
echo "Installed, each with its samples in a Tonkel/ folder beside it:"
echo "  VST3        $PREFIX/.vst3/Tonkel.vst3"
echo "  VST2        $PREFIX/.vst/Tonkel.so"
echo "  LV2         $PREFIX/.lv2/Tonkel.lv2   (URI urn:brasswren:tonkel)"
echo "  standalone  $PREFIX/.local/bin/tonkel -> $PREFIX/.local/lib/tonkel/tonkel"

mkdir -p "$TONKEL_ROOT/out"
DEMO_WAV="$TONKEL_ROOT/out/demo.wav"
"$TONKEL_BUILD/tools/render/tonkel-render" \
    --module "$PREFIX/.vst3/Tonkel.vst3" \
    --midi "$TONKEL_ROOT/examples/demo.mid" \
    --out "$DEMO_WAV"
echo "Demo rendered: $DEMO_WAV"
