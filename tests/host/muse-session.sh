#!/usr/bin/env bash
# Plays a saved MusE project in MusE (4.1, Debian's muse), the way a user
# runs it on JACK: `muse -j -J` on a private JACK server with the dummy driver
# (no sound card needed), under a private X server, with a private home whose
# MusE settings find LV2 plug-ins only in the given bundle and the system's
# LV2 specifications. Once the project is open, JACK's transport starts it
# from the beginning, jack_capture records MusE's first output track, and the
# recording's notes are matched against the kit's files for note 60 (the
# sound each note played, and whether it rang past its key's release).
#   muse-session.sh BUNDLE PROJECT.med OUT_FOLDER SECONDS
# Writes to OUT_FOLDER: recording.wav, notes.txt (what it prints) and
# muse.log. The project's MIDI track plays note 60 and its output track is
# named "Out 1" (muse-project.py writes such projects); the bundle holds its
# kit (BUNDLE/Tonkel, e.g. from build/tools/kitgen/tonkel-kitgen). Exits
# with 77 where MusE is not installed (Debian's package muse).
set -euo pipefail
bundle="$(realpath "$1")" project="$(realpath "$2")" out="$(realpath -m "$3")" seconds="$4"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/../support/private-jack.sh"
source "$here/../support/lv2-path.sh"
export JACK_NO_START_SERVER=1

command -v muse > /dev/null || { echo "muse-session.sh: MusE is not installed (apt-get install muse)" >&2; exit 77; }
for tool in Xvfb jack_capture jack_transport jack_lsp sox python3 bc; do
  command -v "$tool" > /dev/null || { echo "muse-session.sh: $tool is not installed" >&2; exit 1; }
done
[ -e "$bundle/Tonkel/00_60.wav" ] || { echo "muse-session.sh: $bundle has no kit in Tonkel/" >&2; exit 1; }

start_session

# wait_for WHAT LOG SECONDS COMMAND...: runs COMMAND every 0.2 s until it
# succeeds; fails saying WHAT did not happen, with LOG's end.
wait_for() {
  local what="$1" log="$2" limit="$3"
  shift 3
  for _ in $(seq $((limit * 5))); do "$@" > /dev/null 2>&1 && return 0; sleep 0.2; done
  echo "muse-session.sh: $what:" >&2
  grep -v QCursor "$log" | tail -20 >&2
  return 1
}
has_port() { jack_lsp | grep -x -- "$1" > /dev/null; }

make_lv2_path "$bundle"

# A home of its own: MusE's settings (the plug-in path, no questions at the
# start: its instrument initialisation question would hold up the loading
# of the project's synthesizer tracks until answered), its plug-in cache.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME/.config/MusE/MusE" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$HOME/.config/MusE/MusE/MusE-seq.cfg" << EOF
<?xml version="1.0"?>
<muse version="3.3">
  <configuration>
    <pluginLv2PathList>$lv2_path</pluginLv2PathList>
    <warnInitPending>0</warnInitPending>
    <midiSendInit>0</midiSendInit>
    <didYouKnow>0</didYouKnow>
    <useJackTransport>1</useJackTransport>
    <timebaseMaster>1</timebaseMaster>
    </configuration>
  </muse>
EOF
mkdir -p "$work/project"
cp "$project" "$work/project/project.med"

start_jack_server "tonkel-muse-$$" "$work/jackd.log" || exit 1
pids+=("$jack_server_pid")

# A private X server on the first free display.
exec 4> "$work/display"
Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 & pids+=($!)
wait_for "the X server did not start" "$work/xvfb.log" 10 test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"

mkdir -p "$out"
started=$(date +%s.%N)
(cd "$work/project" && exec muse -j -J project.med) > "$out/muse.log" 2>&1 & muse_pid=$!
pids+=("$muse_pid")
# MusE says so once the project, its synthesizers among it, is loaded.
wait_for "MusE did not open the project" "$out/muse.log" 60 grep -q "Start application loop" "$out/muse.log"
wait_for "MusE made no output ports" "$out/muse.log" 10 has_port "MusE:Out 1-0"
loaded=$(date +%s.%N)

jack_capture -d "$seconds" -p "MusE:Out 1-0" -p "MusE:Out 1-1" "$out/recording.wav" > "$work/capture.log" 2>&1 &
recorder_pid=$!
pids+=("$recorder_pid")
wait_for "jack_capture did not start" "$work/capture.log" 10 has_port "jack_capture:input1"
printf 'locate 0\nplay\n' | jack_transport > /dev/null 2>&1
wait "$recorder_pid"
printf 'stop\n' | jack_transport > /dev/null 2>&1

printf '# MusE %s: the project open in %.1f s, %s s recorded\n' "$(dpkg-query -W -f '${Version}' muse 2>/dev/null)" \
  "$(echo "$loaded - $started" | bc)" "$seconds" | tee "$out/notes.txt"
python3 "$here/heard-notes.py" "$out/recording.wav" "$bundle/Tonkel" 60 "$here/../../source/model/TonkelModel.h" | tee -a "$out/notes.txt"
