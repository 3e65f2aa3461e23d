# Sourced by the jalv scripts: a private JACK server on the dummy driver (no
# sound card needed), an LV2 search path holding the bundle and the system's
# LV2 specifications, and a cleanup that stops everything started, in reverse
# order. Sets: work (a scratch folder), lv2_path, pids (append what you start).
#   bundle=... ; source jalv-session.sh   (no arguments: a restart in the
#   namespace runs the calling script again with its own)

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

lv2_path="$work/lv2"
mkdir -p "$lv2_path"
ln -s "$bundle" "$lv2_path/$(basename "$bundle")"
for schema in /usr/lib/lv2/*.lv2; do
  [ -e "$schema/manifest.ttl" ] && [ ! -e "$schema/Tonkel.so" ] && ln -s "$schema" "$lv2_path/"
done

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 > "$work/jackd.log" 2>&1 & pids+=($!)
jack_wait -w -t 10 > /dev/null || { echo "the JACK server did not start:" >&2; cat "$work/jackd.log" >&2; exit 1; }
