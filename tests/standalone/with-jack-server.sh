#!/usr/bin/env bash
# Runs a program with a private JACK server on the dummy driver (no sound card
# needed), and records the program's two outputs with jack_capture once they
# show up. The program takes this script's process (exec), so whoever started
# the script sees the program's pid, exit code and windows; the server and the
# recorder end with it.
#   with-jack-server.sh RECORDING.wav SECONDS PROGRAM [ARGUMENTS...]
# RECORDING.wav.started appears once the recorder listens, RECORDING.wav.done
# once the recording is complete. JACK_DEFAULT_SERVER names the server for the
# program. Nothing from the JACK tools reaches this script's output.
set -euo pipefail
source "$(dirname "$0")/../support/private-jack.sh"
recording="$1" seconds="$2"
shift 2

logs="$recording.logs"
mkdir -p "$logs"
start_jack_server "tonkel-standalone-$$" "$logs/jackd.log"
server=$jack_server_pid

# The recorder waits for the program's outputs, then records; the watchdog
# ends recorder and server once the program (this pid, after the exec) is gone.
program=$$
(
  exec > "$logs/recorder.log" 2>&1
  for _ in $(seq 300); do jack_lsp | grep -q '^Tonkel:out_2$' && break; sleep 0.1; done
  jack_capture -d "$seconds" -p Tonkel:out_1 -p Tonkel:out_2 "$recording" < /dev/null > "$logs/jack_capture.log" 2>&1 &
  capture=$!
  for _ in $(seq 100); do jack_lsp -c | grep -q '^ *jack_capture' && break; sleep 0.05; done
  touch "$recording.started"
  wait "$capture" && touch "$recording.done"
) &
(
  exec > /dev/null 2>&1
  while kill -0 "$program" 2>/dev/null && [ "$(ps -o stat= -p "$program")" != Z ]; do sleep 0.2; done
  kill "$server" || true
  for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$server" || true
) &

exec "$@"
