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
recording="$1" seconds="$2"
shift 2

# As in play-in-jalv.sh: a /dev/shm of its own, where the system allows it,
# keeps servers that died elsewhere from stopping this one.
if [ -z "${TONKEL_PRIVATE_SHM:-}" ]; then
  export TONKEL_PRIVATE_SHM=1
  if [ "$(id -u)" -eq 0 ]; then namespace=(unshare --mount --propagation private)
  else namespace=(unshare --user --map-root-user --mount); fi
  if "${namespace[@]}" true 2>/dev/null; then
    exec "${namespace[@]}" bash -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$recording" "$seconds" "$@"
  fi
fi

logs="$recording.logs"
mkdir -p "$logs"
export JACK_DEFAULT_SERVER="tonkel-standalone-$$"
export JACK_NO_AUDIO_RESERVATION=1

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 > "$logs/jackd.log" 2>&1 &
server=$!
if ! jack_wait -w -t 10 > "$logs/jack_wait.log" 2>&1; then
  echo "the JACK server did not start:" >&2
  cat "$logs/jackd.log" >&2
  kill "$server" 2>/dev/null || true
  exit 1
fi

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
