#!/usr/bin/env bash
# Runs the README's first command twice into a scratch prefix: the second run
# must rebuild nothing, and leave the user's own sounds alone (where they
# lie when the prefix is the home folder). Prints both runs' times.
set -euo pipefail
source "$(dirname "$0")/common.sh"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

# An own sound, as tonkel-kit leaves it beside the home install's kit.
own="$prefix/.local/share/tonkel/own"
for run in first second; do
  if [ "$run" = second ]; then
    mkdir -p "$own" && printf 'own recording' > "$own/07_60.wav"
  fi
  start=$SECONDS
  bash "$TONKEL_ROOT/scripts/setup-and-demo.sh" "$prefix" > "$prefix/$run.out"
  echo "first command, $run run: $((SECONDS - start)) s"
done

if grep -E 'Building|Linking|Generating the default sample kit' "$TONKEL_BUILD/logs/build.log" "$TONKEL_BUILD/logs/kit.log"; then
  echo "FAIL: the second run rebuilt the lines above"
  exit 1
fi
# Every format's library (or program) and the kit through its link, where
# the format table puts them; the programs and the one kit.
source "$TONKEL_BUILD/generated/tonkel-formats.sh"
layout="$TONKEL_BUILD_LAYOUT"
bin="TONKEL_${layout}_BIN_FOLDER" kit="TONKEL_${layout}_KIT_FOLDER"
expected=("${!bin}/tonkel" "${!bin}/tonkel-render" "${!kit}/14_79.wav")
for format in $TONKEL_FORMATS; do
  expected+=("$(tonkel_format_path "$layout" "$format" library)" "$(tonkel_format_path "$layout" "$format" kit)/14_79.wav")
done
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f was not installed"; cat "$prefix/second.out"; exit 1; }
done
[ "$(cat "$own/07_60.wav" 2>/dev/null)" = "own recording" ] && [ "$(ls -A "$own")" = "07_60.wav" ] \
  || { echo "FAIL: the home install changed the own sounds' folder $own"; exit 1; }
echo "ok: the second run rebuilt nothing and left the own sounds alone"
