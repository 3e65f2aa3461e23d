#!/usr/bin/env bash
# Runs a program with a private JACK server on the dummy driver (no sound card
# needed), and records two of its ports with jack_capture once they show up.
# The program takes this script's process (exec), so whoever started the
# script sees the program's pid, exit code and windows; the server and the
# recorder end with it.
#   with-jack-server.sh RECORDING.wav SECONDS PROGRAM [ARGUMENTS...]
# RECORDING.wav.started appears once the recorder listens, RECORDING.wav.done
# once the recording is complete. JACK_DEFAULT_SERVER names the server for the
# program. Nothing from the JACK tools reaches this script's output.
# Set in the environment:
#   TONKEL_JACK_RECORD        the two ports to record (default: Tonkel:out_1 Tonkel:out_2)
#   TONKEL_JACK_PORTS         the dummy driver's capture and playback ports (default 2)
#   TONKEL_JACK_START_AFTER   a file: the server starts once it exists, while
#                             the program already runs
set -euo pipefail
source "$(dirname "$0")/../support/private-jack.sh"
recording="$1" seconds="$2"
shift 2
read -r -a record <<< "${TONKEL_JACK_RECORD:-Tonkel:out_1 Tonkel:out_2}"
ports="${TONKEL_JACK_PORTS:-2}"
start_after="${TONKEL_JACK_START_AFTER:-}"

logs="$recording.logs"
mkdir -p "$logs"
server_name="tonkel-standalone-$$"
program=$$

# The server (at once, or once the file appears), then the recorder, which
# waits for the ports, then records.
(
  exec > "$logs/recorder.log" 2>&1
  if [ -n "$start_after" ]; then
    while [ ! -e "$start_after" ]; do kill -0 "$program" || exit 0; sleep 0.1; done
  fi
  start_jack_server "$server_name" "$logs/jackd.log" -C "$ports" -P "$ports"
  echo "$jack_server_pid" > "$logs/jackd.pid"
  for _ in $(seq 300); do
    kill -0 "$program" 2>/dev/null || exit 0
    jack_lsp | grep -qx "${record[1]}" && break
    sleep 0.1
  done
  jack_capture -d "$seconds" -p "${record[0]}" -p "${record[1]}" "$recording" < /dev/null > "$logs/jack_capture.log" 2>&1 &
  capture=$!
  for _ in $(seq 100); do jack_lsp -c | grep -q '^ *jack_capture' && break; sleep 0.05; done
  touch "$recording.started"
  wait "$capture" && touch "$recording.done"
) &
recorder=$!

# The watchdog ends the server once the program (this pid, after the exec) is
# gone. The recorder may be starting the server just then, so the server is
# asked to leave, by its name, until the recorder has ended too; one that
# does not is killed.
(
  exec > /dev/null 2>&1
  while kill -0 "$program" 2>/dev/null && [ "$(ps -o stat= -p "$program")" != Z ]; do sleep 0.2; done
  for _ in $(seq 150); do
    pkill -TERM -f "^jackd -n $server_name " || true
    kill -0 "$recorder" 2>/dev/null || break
    sleep 0.2
  done
  for _ in $(seq 50); do pgrep -f "^jackd -n $server_name " > /dev/null || break; sleep 0.1; done
  pkill -KILL -f "^jackd -n $server_name " || true
) &

if [ -z "$start_after" ]; then
  for _ in $(seq 100); do [ -s "$logs/jackd.pid" ] && break; sleep 0.1; done
  [ -s "$logs/jackd.pid" ] || { echo "the JACK server did not start:" >&2; cat "$logs/jackd.log" >&2; exit 1; }
fi
export JACK_DEFAULT_SERVER="$server_name"
exec "$@"
