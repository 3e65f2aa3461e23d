#!/usr/bin/env bash
# A long fuzz pass: every fuzz target of the sanitizer build runs side by side
# on the machine's cores for SECONDS (default 600). Each grows a corpus of its
# own outside the source tree, in $TONKEL_FUZZ_CORPORA/<target> (default
# ~/.cache/tonkel-fuzz), starting from what earlier passes found and from its
# seeds in tests/fuzz/corpus. Afterwards the inputs that add coverage are
# merged back into the seeds (libFuzzer's -merge=1), ready to commit.
#
# Usage: bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds="${1:-600}"
tonkel_check_seconds "$seconds" "usage: bash scripts/fuzz.sh [SECONDS]   (a whole number of seconds; default 600)"

corpora="${TONKEL_FUZZ_CORPORA:-$HOME/.cache/tonkel-fuzz}"
mkdir -p "$corpora"

tonkel_build_fuzz_targets "$corpora/build.log"

mapfile -t rows < "$TONKEL_ASAN_BUILD/fuzz-targets.txt"
echo "Fuzzing ${#rows[@]} targets side by side for ${seconds}s on $(nproc) cores; corpora in $corpora"

pids=()
for row in "${rows[@]}"; do
  read -r name program seeds <<< "$row"
  mkdir -p "$corpora/$name/corpus" "$corpora/$name/found"
  # New inputs go to the first folder; the seeds are only read.
  "$program" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$corpora/$name/found/" \
      "$corpora/$name/corpus" "$seeds" > "$corpora/$name/last-run.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '\n%-16s %12s %10s %22s %8s  %s\n' target runs "runs/s" "coverage (start->end)" "new" result
for i in "${!rows[@]}"; do
  read -r name program seeds <<< "${rows[$i]}"
  log="$corpora/$name/last-run.log"
  result=ok
  if ! wait "${pids[$i]}"; then
    result="FAILED: see $log and $corpora/$name/found/"
    failed=1
  fi
  runs=$(tonkel_fuzz_stat "$log" number_of_executed_units)
  speed=$(tonkel_fuzz_stat "$log" average_exec_per_sec)
  added=$(tonkel_fuzz_stat "$log" new_units_added)
  start=$(tonkel_fuzz_coverage "$log" first)
  end=$(tonkel_fuzz_coverage "$log")
  printf '%-16s %12s %10s %22s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${start:-?} -> ${end:-?}" "${added:-?}" "$result"
done

echo
for row in "${rows[@]}"; do
  read -r name program seeds <<< "$row"
  before=$(ls "$seeds" | wc -l)
  "$program" -merge=1 "$seeds" "$corpora/$name/corpus" > "$corpora/$name/merge.log" 2>&1
  echo "$name: $(( $(ls "$seeds" | wc -l) - before )) new inputs merged into ${seeds#"$TONKEL_ROOT"/}"
done

exit $failed
