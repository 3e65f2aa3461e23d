#!/usr/bin/env bash
# What a real render does with one broken sample file in the kit: for each
# file, a private copy of MODULE whose kit has 03_64.wav (a note the demo
# plays) replaced by it renders examples/demo.mid with RENDER (tonkel-render).
# Prints one row per file: its size, the render's exit status (128 + the
# signal that ended it, or "hung" when killed after TONKEL_BROKEN_TIMEOUT
# seconds, default 120), its peak resident memory, the time taken, and
# whether the rendered file was there at the end.
#
# Usage: bash benchmarks/broken-samples.sh RENDER MODULE [FILE...]
#        (default FILEs: tests/fuzz/corpus/samples/broken-*)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [[ $# -lt 2 ]]; then
  echo "usage: bash benchmarks/broken-samples.sh RENDER MODULE [FILE...]" >&2
  exit 2
fi
render="$(realpath "$1")" module="$(realpath "$2")"
shift 2
files=("$@")
[[ ${#files[@]} -gt 0 ]] || files=("$root"/tests/fuzz/corpus/samples/broken-*)
seconds="${TONKEL_BROKEN_TIMEOUT:-120}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The kit lies beside the module's library: inside a VST3 or LV2 bundle, or
# beside a VST2 .so.
name="$(basename "$module")"
case "$name" in
  *.vst3) kit="$name/Contents/x86_64-linux/Tonkel" ;;
  *.lv2) kit="$name/Tonkel" ;;
  *) kit="Tonkel" ;;
esac
mkdir -p "$work/module"
cp -r "$module" "$work/module/"
rm -rf "${work:?}/module/$kit"
cp -rL "$(dirname "$module")/$kit" "$work/module/$kit"
target="$work/module/$kit/03_64.wav"
cp "$target" "$work/good.wav"

printf '%-36s %6s %6s %8s %8s  %s\n' file bytes exit "peak MB" seconds output
for file in "${files[@]}"; do
  cp "$file" "$target"
  rm -f "$work/out.wav"
  start=$(date +%s%N)
  # GNU time reports the render's status and peak memory, also when the
  # render is killed for hanging.
  /usr/bin/time -o "$work/time" -f '%x %M %e' \
      "$render" --module "$work/module/$name" --midi "$root/examples/demo.mid" --out "$work/out.wav" --quiet \
      > "$work/log" 2>&1 &
  timer=$!
  hung=0
  while [[ "$(awk '/^State/ { print $2 }' "/proc/$timer/status" 2>/dev/null)" =~ ^[RSD]$ ]]; do
    if (( hung == 0 && ($(date +%s%N) - start) / 1000000000 >= seconds )); then
      hung=1
      pkill -KILL -P "$timer" || true
    fi
    sleep 0.05
  done
  wait "$timer" || true
  read -r status kb seconds_taken < <(tail -n 1 "$work/time")
  # As a shell reports it: 128 + the signal that ended the render.
  if signal=$(grep -o 'terminated by signal [0-9]*' "$work/time"); then
    status=$(( 128 + ${signal##* } ))
  fi
  [[ $hung == 1 ]] && status=hung
  printf '%-36s %6s %6s %8s %8s  %s\n' "$(basename "$file")" "$(stat -c %s "$file")" "$status" \
      "$(( kb / 1024 ))" "$seconds_taken" "$([[ -s "$work/out.wav" ]] && echo written || echo none)"
done
cp "$work/good.wav" "$target"
