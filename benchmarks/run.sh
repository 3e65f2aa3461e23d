#!/usr/bin/env bash
# Builds and runs the benchmarks, printing figures (nothing is asserted).
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

bash "$TONKEL_ROOT/scripts/install-deps.sh"
tonkel_configure
tonkel_build tonkel_bench tonkel-render tonkel_kit

"$TONKEL_BUILD/benchmarks/tonkel_bench"

# Real-time factor of the demo through each built plug-in module, as a host renders it.
out="$(mktemp --suffix=.wav)"
while read -r format module; do
  start=$(date +%s.%N)
  "$TONKEL_BUILD/tools/render/tonkel-render" --module "$module" --midi "$TONKEL_ROOT/examples/demo.mid" --out "$out" 2>/dev/null
  end=$(date +%s.%N)
  seconds=$(python3 "$TONKEL_ROOT/benchmarks/wav_seconds.py" "$out")
  python3 -c "print(f'demo through {\"$format\":4}: {float($seconds):.1f} s of audio in {($end-$start):.2f} s wall (load included): real-time factor {float($seconds)/($end-$start):.1f}x')"
done < "$TONKEL_BUILD/plugin-modules.txt"
rm -f "$out"
