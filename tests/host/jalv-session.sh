# Sourced by the jalv scripts: a private JACK server on the dummy driver (no
# sound card needed), an LV2 search path holding the bundle and the system's
# LV2 specifications, and a cleanup that stops everything started, in reverse
# order. Sets: work (a scratch folder), lv2_path, pids (append what you start).
#   bundle=... ; source jalv-session.sh   (no arguments: a restart in the
#   namespace runs the calling script again with its own)

source "$(dirname "$0")/../support/private-jack.sh"

work="$(mktemp -d)"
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

start_jack_server "tonkel-test-$$" "$work/jackd.log" || exit 1
pids+=("$jack_server_pid")
