#!/usr/bin/env bash
# Runs an LV2 bundle in jalv.gtk3 with the plug-in's own UI (on the X display
# in DISPLAY) on a private JACK server, playing a note loop as play-in-jalv.sh
# does and recording it. Once the UI shows, its picture is taken and it is
# clicked at a point given relative to the UI's top left corner; after the
# click, its picture again, and jalv saves its control values as a preset
# through its Presets menu (into a home folder of its own).
#   click-in-jalv.sh BUNDLE URI OUT_FOLDER SECONDS X Y [JALV_OPTION...]
# Writes to OUT_FOLDER: before.png, after.png, preset.ttl (the saved preset),
# recording.wav and jalv.log.
set -euo pipefail
bundle="$1" uri="$2" out="$3" seconds="$4" x="$5" y="$6"

source "$(dirname "$0")/jalv-session.sh"
shift 6

# jalv saves presets below its home; GTK keeps its settings in memory.
export HOME="$work/home" GSETTINGS_BACKEND=memory
mkdir -p "$HOME/.lv2"

# (jalv.gtk3 takes -n for "no menu" too: its JACK name is the plug-in's, Tonkel.)
LV2_PATH="$lv2_path" stdbuf -oL jalv.gtk3 "$@" "$uri" > "$out/jalv.log" 2>&1 & pids+=($!)
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^Tonkel:in$' && break; sleep 0.1; done
jack_lsp | grep -q '^Tonkel:in$' || { cat "$out/jalv.log" >&2; exit 1; }

jack_midiseq Seq 44100 0 72 30000 > /dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^Seq:out$' && break; sleep 0.1; done
jack_connect Seq:out Tonkel:in
jack_capture -d "$seconds" -p Tonkel:audio_out_1 -p Tonkel:audio_out_2 "$out/recording.wav" > "$work/capture.log" 2>&1 &
capture=$!

# jalv's window is named after the plug-in; the UI is the window of the
# editor's size inside it.
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^Tonkel' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "jalv.gtk3 showed no window:" >&2; cat "$out/jalv.log" >&2; exit 1; }

ui=""
for _ in $(seq 100); do
  ui="$(xwininfo -root -tree | awk '/ 468x40\+/ { print $1; exit }')" && [ -n "$ui" ] && break
  sleep 0.1
done
[ -n "$ui" ] || { echo "no window of the UI's size in jalv's window:" >&2; xwininfo -root -tree >&2; exit 1; }
left="$(xwininfo -id "$ui" | awk '/Absolute upper-left X/ { print $NF }')"
top="$(xwininfo -id "$ui" | awk '/Absolute upper-left Y/ { print $NF }')"

shot() { import -window root -crop "468x40+$left+$top" +repage "$out/$1"; }

# Half of the recording before the click, half after.
sleep "$(( seconds / 2 ))"
shot before.png
xdotool mousemove --sync "$(( left + x ))" "$(( top + y ))" click 1
sleep 1
shot after.png

# Presets menu (right of File in the menu bar), its first entry: Save
# Preset. The dialog's name field has the focus once the dialog has it; its
# default answer saves.
xdotool windowfocus "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 70 10 click 1
sleep 0.5
xdotool key Down Return
dialog=""
for _ in $(seq 50); do
  dialog="$(xdotool search --name '^Save Preset$' 2>/dev/null | head -n 1)" && [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || { echo "jalv showed no Save Preset dialog:" >&2; cat "$out/jalv.log" >&2; exit 1; }
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type clicked
sleep 0.5
xdotool key Return
saved="$HOME/.lv2/Tonkel_clicked.preset.lv2/clicked.ttl"
for _ in $(seq 50); do [ -s "$saved" ] && break; sleep 0.1; done
[ -s "$saved" ] || { echo "jalv saved no preset:" >&2; cat "$out/jalv.log" >&2; exit 1; }
cp "$saved" "$out/preset.ttl"

wait "$capture"
