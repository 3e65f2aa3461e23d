#!/usr/bin/env bash
# Plays an LV2 bundle in jalv, another LV2 host, on a private JACK server with
# the dummy driver (no sound card needed): a note loop from jack_midiseq goes
# to the plug-in's MIDI input, and jack_capture records its two outputs.
# Halfway through, COMMAND (if not empty) is typed at jalv's prompt.
#   play-in-jalv.sh BUNDLE URI OUT_FOLDER SECONDS COMMAND [JALV_OPTION...]
# Writes to OUT_FOLDER: recording.wav, and jalv.log (what jalv printed).
set -euo pipefail
bundle="$1" uri="$2" out="$3" seconds="$4" command="$5"

source "$(dirname "$0")/jalv-session.sh"
shift 5

# jalv reads commands from its input: give it one that stays open.
mkfifo "$work/commands"
exec 3<> "$work/commands"
LV2_PATH="$lv2_path" stdbuf -oL jalv -n Tonkel "$@" "$uri" < "$work/commands" > "$out/jalv.log" 2>&1 & pids+=($!)
wait_for "jalv made no port" "$out/jalv.log" has_port Tonkel:in

play_note_loop
record_outputs "$seconds" "$out/recording.wav"
if [ -n "$command" ]; then
  sleep "$(( seconds / 2 ))"
  echo "$command" >&3
fi
wait "$recorder_pid"
