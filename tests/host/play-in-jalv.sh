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
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^Tonkel:in$' && break; sleep 0.1; done
jack_lsp | grep -q '^Tonkel:in$' || { cat "$out/jalv.log" >&2; exit 1; }

# Note 72 for 30000 samples at the start of every second.
jack_midiseq Seq 44100 0 72 30000 > /dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^Seq:out$' && break; sleep 0.1; done
jack_connect Seq:out Tonkel:in

jack_capture -d "$seconds" -p Tonkel:audio_out_1 -p Tonkel:audio_out_2 "$out/recording.wav" > "$work/capture.log" 2>&1 &
capture=$!
if [ -n "$command" ]; then
  sleep "$(( seconds / 2 ))"
  echo "$command" >&3
fi
wait "$capture"
