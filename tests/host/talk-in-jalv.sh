#!/usr/bin/env bash
# Runs an LV2 bundle in jalv.gtk3 (with jalv's own controls, on the X display
# in DISPLAY) on a private JACK server, and records the messages between host
# and plug-in that jalv dumps. jalv starts with a preset and a parameter value
# given on its command line; once the plug-in has answered jalv's first
# patch:Get, another preset is chosen from jalv's Presets menu.
#   talk-in-jalv.sh BUNDLE URI PRESET_URI PARAMETER=VALUE OUT_FOLDER
# Writes to OUT_FOLDER: dump.txt (jalv's output), start-bytes (the length of
# the dump before the menu was used), chosen-preset (the preset's name, from
# jalv's window title).
set -euo pipefail
bundle="$1" uri="$2" preset="$3" setting="$4" out="$5"

source "$(dirname "$0")/jalv-session.sh"

# jalv writes its dump to a file: by line, so that nothing waits in a buffer.
LV2_PATH="$lv2_path" stdbuf -oL jalv.gtk3 -d -g -p "$preset" -c "$setting" "$uri" > "$out/dump.txt" 2>&1 & pids+=($!)

# Its window is named after the plug-in and the preset last applied.
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^Tonkel - ' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "jalv.gtk3 showed no window:" >&2; cat "$out/dump.txt" >&2; exit 1; }
title="$(xdotool getwindowname "$window")"

# The answer to jalv's first patch:Get is the last of the messages at start.
for _ in $(seq 100); do
  [ "$(grep -c '^## Plugin => UI' "$out/dump.txt")" -ge 2 ] && break
  sleep 0.1
done
sleep 1
wc -c < "$out/dump.txt" > "$out/start-bytes"

# Presets menu (right of File in the menu bar), its third entry: the first
# preset after the two commands. jalv lists the presets in an order of its
# own, which may put the one it started with first: then the next entry.
for downs in 3 4 5; do
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" 70 10 click 1
  sleep 0.5
  xdotool key --repeat "$downs" Down
  xdotool key Return
  for _ in $(seq 30); do
    [ "$(xdotool getwindowname "$window")" != "$title" ] && break 2
    sleep 0.1
  done
  xdotool key Escape
done
xdotool getwindowname "$window" | sed 's/^Tonkel - //' > "$out/chosen-preset"
sleep 1
