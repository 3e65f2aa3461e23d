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
wait_for "jalv.gtk3 made no port" "$out/jalv.log" has_port Tonkel:in
play_note_loop
record_outputs "$seconds" "$out/recording.wav"

# window_named REGEX: the first window whose name matches.
window_named() { xdotool search --name "$1" 2>/dev/null | awk 'NR == 1' | grep .; }

# jalv's window is named after the plug-in; the UI is the window of the
# editor's size inside it.
wait_for "jalv.gtk3 showed no window" "$out/jalv.log" window_named '^Tonkel'
window="$(window_named '^Tonkel')"
ui_window() { xwininfo -root -tree | awk '/ 468x40\+/ && ! found { print $1; found = 1 }' | grep .; }
wait_for "no window of the UI's size in jalv's window" "$out/jalv.log" ui_window
ui="$(ui_window)"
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
wait_for "jalv showed no Save Preset dialog" "$out/jalv.log" window_named '^Save Preset$'
dialog="$(window_named '^Save Preset$')"
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type clicked
sleep 0.5
xdotool key Return
saved="$HOME/.lv2/Tonkel_clicked.preset.lv2/clicked.ttl"
wait_for "jalv saved no preset" "$out/jalv.log" test -s "$saved"
cp "$saved" "$out/preset.ttl"

wait "$recorder_pid"
