# Sourced by the test scripts that need JACK without a sound card.
#
# JACK keeps its servers' registry in /dev/shm, where a server that died
# leaves its entry behind (and a few such entries stop new servers). So the
# calling script is first run again, with the arguments it was given, in a
# mount namespace with a /dev/shm of its own, where the system allows that:
# source this before the script shifts its arguments.
if [ -z "${TONKEL_PRIVATE_SHM:-}" ]; then
  export TONKEL_PRIVATE_SHM=1
  if [ "$(id -u)" -eq 0 ]; then namespace=(unshare --mount --propagation private)
  else namespace=(unshare --user --map-root-user --mount); fi
  if "${namespace[@]}" true 2>/dev/null; then
    exec "${namespace[@]}" bash -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$@"
  fi
fi

export JACK_NO_AUDIO_RESERVATION=1

# start_jack_server NAME LOG [DUMMY DRIVER OPTIONS...]: a private server on
# the dummy driver, made the default for what runs next; returns once it
# answers, or fails with its log. Sets jack_server_pid.
start_jack_server() {
  export JACK_DEFAULT_SERVER="$1"
  jackd -n "$1" -d dummy -r 44100 -p 512 "${@:3}" > "$2" 2>&1 &
  jack_server_pid=$!
  if ! jack_wait -w -t 10 > /dev/null 2>&1; then
    echo "the JACK server did not start:" >&2
    cat "$2" >&2
    kill "$jack_server_pid" 2>/dev/null || true
    return 1
  fi
}

# start_session: a scratch folder ($work) and a list of processes ($pids:
# append what you start) that go when the script exits: the processes in
# reverse order (clients first, the server last), each given time to leave
# cleanly and killed if it does not, then the folder.
start_session() {
  work="$(mktemp -d)"
  pids=()
  trap stop_session EXIT
}

stop_session() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -9 "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
