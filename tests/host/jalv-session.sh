# Sourced by the jalv scripts: a private JACK server on the dummy driver (no
# sound card needed), an LV2 search path holding the bundle and the system's
# LV2 specifications, and a cleanup that stops everything started, in reverse
# order. Sets: work (a scratch folder), lv2_path, pids (append what you start).
# Offers the steps the jalv scripts share (below).
#   bundle=... ; source jalv-session.sh   (no arguments: a restart in the
#   namespace runs the calling script again with its own)

source "$(dirname "$0")/../support/private-jack.sh"
source "$(dirname "$0")/../support/lv2-path.sh"

start_session

make_lv2_path "$bundle"

start_jack_server "tonkel-test-$$" "$work/jackd.log" || exit 1
pids+=("$jack_server_pid")

# wait_for WHAT LOG COMMAND...: runs COMMAND every 0.1 s for 10 s until it
# succeeds; fails saying WHAT did not happen, with LOG.
wait_for() {
  local what="$1" log="$2"
  shift 2
  for _ in $(seq 100); do "$@" > /dev/null 2>&1 && return 0; sleep 0.1; done
  echo "$what:" >&2
  cat "$log" >&2
  return 1
}

# (Each filter reads all its input, so that what writes to it never gets
# SIGPIPE, which pipefail would count as a failure.)
has_port() { jack_lsp | grep -x -- "$1" > /dev/null; }

# play_note_loop: note 72 for 30000 samples at the start of every second,
# into the input of the plug-in (JACK client Tonkel).
play_note_loop() {
  jack_midiseq Seq 44100 0 72 30000 > /dev/null 2>&1 & pids+=($!)
  wait_for "jack_midiseq made no port" /dev/null has_port Seq:out
  jack_connect Seq:out Tonkel:in
}

# record_outputs SECONDS FILE: records the plug-in's two outputs in the
# background; sets recorder_pid.
record_outputs() {
  jack_capture -d "$1" -p Tonkel:audio_out_1 -p Tonkel:audio_out_2 "$2" > "$work/capture.log" 2>&1 &
  recorder_pid=$!
}
