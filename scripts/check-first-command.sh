#!/usr/bin/env bash
# Runs the README's first command twice into a scratch prefix: the second run
# must rebuild nothing. Prints both runs' times.
set -euo pipefail
source "$(dirname "$0")/common.sh"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

for run in first second; do
  start=$SECONDS
  bash "$TONKEL_ROOT/scripts/setup-and-demo.sh" "$prefix" > "$prefix/$run.out"
  echo "first command, $run run: $((SECONDS - start)) s"
done

if grep -E 'Building|Linking|Generating the default sample kit' "$TONKEL_BUILD/logs/build.log" "$TONKEL_BUILD/logs/kit.log"; then
  echo "FAIL: the second run rebuilt the lines above"
  exit 1
fi
for f in .vst3/Tonkel.vst3/Contents/x86_64-linux/Tonkel.so .vst/Tonkel.so .lv2/Tonkel.lv2/Tonkel.so \
         .local/lib/tonkel/tonkel .local/bin/tonkel .local/bin/tonkel-render .local/share/tonkel/14_79.wav \
         .vst3/Tonkel.vst3/Contents/x86_64-linux/Tonkel/14_79.wav .vst/Tonkel/14_79.wav \
         .lv2/Tonkel.lv2/Tonkel/14_79.wav .local/lib/tonkel/Tonkel/14_79.wav; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f was not installed"; cat "$prefix/second.out"; exit 1; }
done
echo "ok: the second run rebuilt nothing"
