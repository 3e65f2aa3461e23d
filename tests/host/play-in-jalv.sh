#!/usr/bin/env bash
# Plays an LV2 bundle in jalv, another LV2 host, on a private JACK server with
# the dummy driver (no sound card needed): a note loop from jack_midiseq goes
# to the plug-in's MIDI input, and jack_capture records its two outputs.
#   play-in-jalv.sh BUNDLE URI OUT.wav SECONDS
set -euo pipefail
bundle="$1" uri="$2" out="$3" seconds="$4"

# JACK keeps its servers' registry in /dev/shm, where a server that died
# leaves its entry behind (and a few such entries stop new servers). Run in a
# mount namespace with a /dev/shm of its own where the system allows that.
if [ -z "${TONKEL_PRIVATE_SHM:-}" ]; then
  export TONKEL_PRIVATE_SHM=1
  if [ "$(id -u)" -eq 0 ]; then namespace=(unshare --mount --propagation private)
  else namespace=(unshare --user --map-root-user --mount); fi
  if "${namespace[@]}" true 2>/dev/null; then
    exec "${namespace[@]}" bash -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$@"
  fi
fi

work="$(mktemp -d)"
export JACK_DEFAULT_SERVER="tonkel-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
pids=()
cleanup() {
  # Clients first, the server last, each given time to leave cleanly; what
  # ignores the request is killed.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -9 "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
for schema in /usr/lib/lv2/*.lv2; do
  [ -e "$schema/manifest.ttl" ] && [ ! -e "$schema/Tonkel.so" ] && ln -s "$schema" "$work/lv2/"
done

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 > "$work/jackd.log" 2>&1 & pids+=($!)
jack_wait -w -t 10 > /dev/null || { echo "the JACK server did not start:" >&2; cat "$work/jackd.log" >&2; exit 1; }

# jalv reads commands from its input: give it one that stays open and silent.
mkfifo "$work/commands"
exec 3<> "$work/commands"
LV2_PATH="$work/lv2" jalv -n Tonkel "$uri" < "$work/commands" > "$work/jalv.log" 2>&1 & pids+=($!)
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^Tonkel:in$' && break; sleep 0.1; done
jack_lsp | grep -q '^Tonkel:in$' || { cat "$work/jalv.log" >&2; exit 1; }

# Note 72 for 30000 samples at the start of every second.
jack_midiseq Seq 44100 0 72 30000 > /dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^Seq:out$' && break; sleep 0.1; done
jack_connect Seq:out Tonkel:in

jack_capture -d "$seconds" -p Tonkel:audio_out_1 -p Tonkel:audio_out_2 "$out" > "$work/capture.log" 2>&1
