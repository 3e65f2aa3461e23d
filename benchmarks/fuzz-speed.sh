#!/usr/bin/env bash
# Speed and reach of the fuzz targets (figures only, nothing is asserted):
# each target of the sanitizer build runs alone for SECONDS (default 20),
# from a scratch copy of its seeds, and prints its runs, runs a second,
# runs per second of the processor time it had (which other work on a shared
# machine changes less than the wall-clock figure) and libFuzzer's coverage. The corpus it grew is then replayed once to count the
# edges it covers in the plug-in's own code and the framework's plug-in
# wrappers: code that only the module holds, so a target that hosts the module
# through the framework (whose coverage counts the host's side too) and one
# that calls its entry points compare there.
#
# Usage: bash benchmarks/fuzz-speed.sh [SECONDS] [TARGET...]   (targets by
# their name in fuzz.sh, such as lv2_state or lv2_entry; all by default)
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

seconds="${1:-20}"
tonkel_check_seconds "$seconds" "usage: bash benchmarks/fuzz-speed.sh [SECONDS] [TARGET...]   (a whole number of seconds; default 20)"
shift || true

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# What a run finds is kept.
found="$TONKEL_ASAN_BUILD/fuzz-speed-found"

tonkel_build_fuzz_targets "$work/build.log"

# Covered edges of the functions in the plug-in's sources and the wrappers,
# from libFuzzer's coverage listing ("COVERED_FUNC: ... edges: covered/all
# function file:line"). A compiler cache shared between checkouts may name
# the sources relative to another build folder (…/build-asan/../source/).
plugin_edges() {
  { grep '^COVERED_FUNC' "$1" || true; } | { grep -E "/juce_audio_plugin_client/|$TONKEL_ROOT/source/|/\.\./source/" || true; } \
    | sed 's|.* edges: \([0-9]*\)/.*|\1|' | awk '{ n += $1 } END { print n + 0 }'
}

printf '%-12s %10s %8s %10s %6s %15s  %s\n' target runs "runs/s" "runs/CPU-s" cov "plug-in edges" result
while read -r name program seeds; do
  if (( $# > 0 )) && ! printf '%s\n' "$@" | grep -qx "$name"; then
    continue
  fi
  corpus="$work/$name"
  cp -r "$seeds" "$corpus"
  mkdir -p "$found"
  result=ok
  status=0
  TIMEFORMAT='%U %S'
  { time "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$found/$name-" \
         "$corpus" > "$work/$name.log" 2>&1 || status=$?; } 2> "$work/$name.time"
  if (( status != 0 )); then
    cp "$work/$name.log" "$found/$name.log"
    result="stopped: $(grep -m1 -o 'ERROR: [^ ]* [^ ]*\|check failed: .*\|deadly signal' "$work/$name.log" || true); log and input in $found"
  fi
  runs=$(tonkel_fuzz_stat "$work/$name.log" number_of_executed_units)
  speed=$(tonkel_fuzz_stat "$work/$name.log" average_exec_per_sec)
  cov=$(tonkel_fuzz_coverage "$work/$name.log")
  per_cpu_second=$(awk -v runs="${runs:-0}" '{ t = $1 + $2; print (t > 0 ? int(runs / t) : "?") }' "$work/$name.time")
  "$program" -runs=0 -print_coverage=1 "$corpus" > "$work/$name.replay.log" 2>&1 || true
  printf '%-12s %10s %8s %10s %6s %15s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "$per_cpu_second" "${cov:-?}" \
    "$(plugin_edges "$work/$name.replay.log")" "$result"
done < "$TONKEL_ASAN_BUILD/fuzz-targets.txt"
