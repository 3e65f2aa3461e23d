#!/usr/bin/env bash
# Installs the two packages into a clean Debian 12 root, as a user of a
# minimal system would (apt, from Debian's mirror, with only what the
# packages depend on: no recommended packages), and uses them there: the
# render tool plays the demo through each plug-in format, alike, and the
# program starts on a private X server and draws text (the device notice's
# words, dark on its yellow strip). A machine that lacks a library or a file
# the packages do not declare shows it here, which the build machine, with
# everything installed, cannot.
#   check-clean-root.sh tonkel_<version>_amd64.deb tonkel-data_<version>_all.deb
#
# Needs root (chroot, mounts) and Debian's mirror. The clean root (mmdebstrap
# --variant=apt) and apt's downloads are kept between runs in
# ${TONKEL_CLEAN_ROOT_CACHE:-~/.cache/tonkel-clean-root}; the root is made
# again when it is a week old. Prints "ok:" and "FAIL:" lines, and exits
# with the number of failures (0: all passed).
set -euo pipefail
deb="$(realpath "$1")"
data_deb="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
demo="$here/../../examples/demo.mid"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the clean-root install needs root (chroot and mounts)"
  exit 0
fi
for tool in mmdebstrap Xvfb xdotool import; do
  command -v "$tool" > /dev/null || { fail "$tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

started=$SECONDS
cache="${TONKEL_CLEAN_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tonkel-clean-root}"
base="$cache/bookworm-apt.tar"
archives="$cache/archives"
mkdir -p "$archives"

# The clean root: Debian's essential packages and apt, nothing else; its
# package lists are kept, so that apt can install at once.
if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
  echo "Making a clean Debian 12 root (kept in $cache)"
  if ! mmdebstrap --variant=apt --skip=cleanup/apt/lists --skip=essential/unlink \
       --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
       --setup-hook="sync-in '$archives' /var/cache/apt/archives" \
       --customize-hook="sync-out /var/cache/apt/archives '$archives'" \
       bookworm "$cache/new.tar" > "$cache/mmdebstrap.log" 2>&1; then
    fail "mmdebstrap could not make a clean root: $(tail -n 5 "$cache/mmdebstrap.log")"
    exit 1
  fi
  mv "$cache/new.tar" "$base"
fi

work="$(mktemp -d)"
root="$work/root"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$data_deb" "$demo" "$root/tmp/"

# A private X server for the program, reached from inside the root through
# its abstract socket.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n 1 "$work/display")"

# Everything in the root runs in a mount namespace of its own: its mounts
# (proc, dev, apt's cache) go when it ends. It takes the caller's process
# (call it in a subshell), so that a program started this way has the pid
# the caller sees.
in_root() {
  exec unshare --mount --propagation private bash -c '
    root="$1" archives="$2"; shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" "$@"' bash "$root" "$archives" "$@"
}

# apt, as a user installs the two files, with what they depend on.
if (in_root apt-get update -q) > "$work/apt.log" 2>&1 \
   && (in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
         "/tmp/$(basename "$deb")" "/tmp/$(basename "$data_deb")") >> "$work/apt.log" 2>&1; then
  pass "apt installs both packages into a clean Debian 12 root ($(grep -c '^Setting up' "$work/apt.log") packages set up)"
else
  fail "apt cannot install the packages: $(tail -n 5 "$work/apt.log")"
  exit "$failures"
fi

# tonkel-kit starts with the libraries the package brought (libsndfile,
# libsamplerate, aubio) and finds the installed kit.
if kit_list="$(in_root env XDG_DATA_HOME=/tmp/kit-data tonkel-kit list 2>&1)" \
     && [ "$(grep -c ' kit 59-79$' <<< "$kit_list")" -eq 15 ]; then
  pass "tonkel-kit list finds the installed kit"
else
  fail "tonkel-kit list: $kit_list"
fi

# The demo through each format's installed module: a sound, and the same
# samples from every format.
formats=(vst3 vst2 lv2)
for format in "${formats[@]}"; do
  if (in_root tonkel-render --format "$format" --midi /tmp/demo.mid --out "/tmp/demo-$format.wav" --quiet) \
       > "$work/render.log" 2>&1 && [ ! -s "$work/render.log" ]; then
    pass "tonkel-render plays the demo through the installed $format module"
  else
    fail "tonkel-render --format $format: $(cat "$work/render.log")"
  fi
done
if python3 - "$root"/tmp/demo-{vst3,vst2,lv2}.wav <<'PY'
import sys, wave
def frames(path):
    with wave.open(path) as w:
        return w.readframes(w.getnframes())
first = frames(sys.argv[1])
peak = max(abs(int.from_bytes(first[i:i + 3], 'little', signed=True)) for i in range(0, len(first), 3))
sys.exit(0 if peak > 0.01 * 2**23 and all(frames(p) == first for p in sys.argv[2:]) else 1)
PY
then
  pass "the demo sounds, and the three formats render the same samples"
else
  fail "the demo is silent, or the formats' renders differ"
fi

# The program on the X server. Its window shows the device notice (no sound
# card, no MIDI input here) with its words in black on the framework's
# light yellow: without fonts the strip is yellow alone.
(in_root env HOME=/tmp/home DISPLAY="$display" tonkel) > "$work/tonkel.log" 2>&1 &
program=$!
window=""
for _ in $(seq 150); do
  window="$(DISPLAY="$display" xdotool search --name '^Tonkel$' 2> /dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$program" 2> /dev/null || break
  sleep 0.2
done
if [ -z "$window" ]; then
  fail "tonkel shows no window: $(cat "$work/tonkel.log")"
else
  sleep 2
  DISPLAY="$display" import -window "$window" -depth 8 "ppm:$work/window.ppm"
  if text="$(python3 - "$work/window.ppm" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
fields = data.split(maxsplit=4)
width, height = int(fields[1]), int(fields[2])
pixels = fields[4]
def at(x, y):
    i = 3 * (y * width + x)
    return pixels[i], pixels[i + 1], pixels[i + 2]
# The strip's rows: light goldenrod yellow across most of the window.
strip = [y for y in range(height) if sum(at(x, y) == (250, 250, 210) for x in range(width)) > width // 2]
# Its words lie inside its 6-pixel margin, left of the Settings button (the
# right 100 pixels). Without fonts the strip holds no dark pixel there.
dark = sum(1 for y in strip for x in range(6, width - 100) if sum(at(x, y)) < 200)
print(len(strip), dark)
sys.exit(0 if strip and dark > 100 else 1)
PY
)"; then
    read -r rows dark <<< "$text"
    pass "tonkel draws text: the device notice's $rows rows hold $dark dark pixels of words"
  else
    fail "tonkel draws no text in its device notice (rows and dark pixels: ${text:-none}); it said: $(cat "$work/tonkel.log")"
  fi
fi
kill -TERM "$program" 2> /dev/null || true
if wait "$program"; then
  pass "tonkel ends cleanly on SIGTERM"
else
  fail "tonkel ended with status $? on SIGTERM: $(cat "$work/tonkel.log")"
fi

# A sound of the user's own, made from a recording, plays before the
# installed kit's; a reinstall and a purge of both packages leave it whole.
python3 - "$root/tmp/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b''.join(struct.pack('<h', int(8000 * sum(math.sin(2 * math.pi * 440 * k * i / 44100) / k for k in (1, 2, 3))))
                           for i in range(2 * 44100)))
PY
# As root's own, in the root: the caller's data home (the tests' own) stays out.
own_sums() { in_root sh -c 'cd /root/.local/share/tonkel/own && md5sum *.wav' 2>/dev/null; }
as_root_user() { in_root env -u XDG_DATA_HOME HOME=/root "$@"; }
if (as_root_user tonkel-render --format vst3 --program 7 --midi /tmp/demo.mid --out /tmp/cat-kit.wav --quiet) > "$work/kit.log" 2>&1 \
     && (as_root_user tonkel-kit make cat /tmp/tone.wav) >> "$work/kit.log" 2>&1 \
     && [ "$(own_sums | wc -l)" -eq 21 ] \
     && (as_root_user tonkel-render --format vst3 --program 7 --midi /tmp/demo.mid --out /tmp/cat-own.wav --quiet) >> "$work/kit.log" 2>&1 \
     && ! cmp -s "$root/tmp/cat-own.wav" "$root/tmp/cat-kit.wav"; then
  pass "tonkel-kit makes the Cat from a recording, and the installed plug-in plays it"
  before="$(own_sums)"
  if (in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall --no-install-recommends \
        "/tmp/$(basename "$deb")" "/tmp/$(basename "$data_deb")") >> "$work/kit.log" 2>&1 \
     && [ "$(own_sums)" = "$before" ] \
     && (in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tonkel tonkel-data) >> "$work/kit.log" 2>&1 \
     && [ "$(own_sums)" = "$before" ]; then
    pass "a reinstall and a purge of the packages leave the own sound whole"
  else
    fail "the own sound did not survive a reinstall and a purge: $(tail -n 5 "$work/kit.log")"
  fi
else
  fail "tonkel-kit make or the render of its sound: $(tail -n 5 "$work/kit.log")"
fi

echo "clean-root check: $((SECONDS - started)) s"
exit "$failures"
