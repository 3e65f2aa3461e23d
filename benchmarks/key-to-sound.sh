#!/usr/bin/env bash
# Key-to-sound latency of the standalone program through a sound server's
# ALSA default device, as a person at a desktop meets it, for several ALSA
# buffer sizes and sample rates and for JACK under the same server. Prints
# figures; asserts nothing.
#
# Method. A private PipeWire (pipewire and wireplumber, in a runtime folder of
# their own) with one null sink, its default sink, running at 48 kHz with its
# default quantum; a private X server (Xvfb). The program starts with a
# private HOME: its ~/.asoundrc makes ALSA's default device PipeWire's, as
# pipewire-alsa does on a desktop (the plug-in comes from the installed
# pipewire-alsa, or from its package unpacked into the cache, leaving the
# machine's own ALSA setup alone), and its settings file chooses the
# configuration (none for the program's own default). tonkel_key_to_sound
# then presses G in the window through XTest, as xdotool does, and listens
# on the null sink's monitor as a JACK client of PipeWire (pw-jack); the
# figure is the time from the key event to the first sample above -60 dBFS,
# read on one clock: jack_get_time() as the event goes out, and the start of
# the PipeWire cycle that carries the sound plus the sample's place in it.
# The listener asks for PipeWire's largest quantum, so that it never makes
# the graph's own quantum smaller. The sound reaches a real card one device
# latency later, the same for every configuration. Part of every figure is
# the instrument itself: with Limit Voices on, a note sounds 19 ms after its
# key. The machine's load shows in the spread, so compare medians.
#
#   bash benchmarks/key-to-sound.sh [PROGRAM] [PRESSES]
# PROGRAM defaults to the build's tonkel; PRESSES to 10 per configuration.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

presses="${2:-10}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tonkel-bench"

# What only this benchmark needs, installed here: the sound server and its
# JACK interface (neither changes the machine's ALSA default).
bash "$TONKEL_ROOT/scripts/install-deps.sh"
needed=(pipewire pipewire-bin wireplumber pipewire-jack dbus-daemon xvfb)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing for this benchmark: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

# PipeWire's ALSA plug-in and its configuration.
plugin_root=/
if [ ! -e /usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pipewire.so ]; then
  plugin_root="$cache/pipewire-alsa"
  if [ ! -e "$plugin_root/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pipewire.so" ]; then
    mkdir -p "$plugin_root"
    (cd "$cache" && apt-get download pipewire-alsa > /dev/null 2>&1 && dpkg-deb -x pipewire-alsa_*.deb "$plugin_root" && rm -f pipewire-alsa_*.deb)
  fi
fi
alsa_lib="$plugin_root/usr/lib/x86_64-linux-gnu/alsa-lib"
alsa_conf="$plugin_root/usr/share/alsa/alsa.conf.d"
default_name="$(sed -n 's/.*description "\(Default ALSA Output[^"]*\)".*/\1/p' "$alsa_conf/99-pipewire-default.conf")"

tonkel_configure 2> /dev/null
tonkel_build Tonkel_Standalone tonkel_key_to_sound > /dev/null
program="$(realpath "${1:-$(find "$TONKEL_BUILD" -path '*Standalone/tonkel' -type f | head -n 1)}")"
probe="$TONKEL_BUILD/benchmarks/tonkel_key_to_sound"

work="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

pipewire > "$work/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do pw-cli info 0 > /dev/null 2>&1 && break; sleep 0.1; done
# WirePlumber, which links the program's stream to the sink, wants a session bus.
exec 4> "$work/bus"
dbus-daemon --session --nofork --print-address 4 > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus")"
wireplumber > "$work/wireplumber.log" 2>&1 &
pids+=($!)
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=tonkel-null
  media.class=Audio/Sink object.linger=true audio.position=[ FL FR ] }' > /dev/null
for _ in $(seq 50); do pw-jack jack_lsp 2> /dev/null | grep -q '^tonkel-null:monitor_FL$' && break; sleep 0.1; done

home="$work/home"
mkdir -p "$home/.config"
cat > "$home/.asoundrc" <<CONF
pcm_type.pipewire { lib "$alsa_lib/libasound_module_pcm_pipewire.so" }
ctl_type.pipewire { lib "$alsa_lib/libasound_module_ctl_pipewire.so" }
<$alsa_conf/50-pipewire.conf>
<$alsa_conf/99-pipewire-default.conf>
CONF

settings() { # TYPE DEVICE RATE FRAMES
  cat > "$home/.config/Tonkel.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="$1" audioOutputDeviceName="$2" audioInputDeviceName=""$3$4/>
  </VALUE>
</PROPERTIES>
XML
}

# The program's stream, as PipeWire shows it: its node's latency (the ALSA
# period it asked for) or, for JACK, the graph's quantum.
stream_latency() {
  pw-dump 2> /dev/null | python3 -c '
import json, sys
objects = json.load(sys.stdin)
settings = {m["key"]: m["value"] for o in objects for m in (o.get("metadata") or [])}
for o in objects:
    info = o.get("info") or {}
    props = info.get("props") or {}
    if props.get("node.name") in ("ALSA Playback", "Tonkel") and info.get("state") == "running":
        print(props.get("node.latency") or "{}/{}".format(settings.get("clock.quantum"), settings.get("clock.rate")))
        break'
}

measure() { # LABEL [pw-jack]
  local label="$1"; shift
  HOME="$home" "$@" "$program" > "$work/program.log" 2>&1 &
  local pid=$!
  local latency=""
  for _ in $(seq 100); do latency="$(stream_latency)"; [ -n "$latency" ] && break; sleep 0.1; done
  sleep 1
  local result
  result="$(PIPEWIRE_LATENCY=2048/48000 pw-jack "$probe" --title Tonkel --key g --port tonkel-null:monitor_FL --presses "$presses" 2>&1 | tail -n 1)"
  kill "$pid"; wait "$pid" 2> /dev/null || true
  printf '%-38s %-15s %s\n' "$label" "${latency:-no stream}" "${result#key to sound: }"
}

echo "Key to sound through PipeWire's default sink ($presses presses each; $program)"
printf '%-38s %-15s %s\n' "configuration" "stream latency" "key to sound"
rm -f "$home/.config/Tonkel.settings"
measure "ALSA default, program's own choice"
for setup in "44100 512" "48000 512" "44100 256" "48000 256" "44100 128" "48000 128" "48000 64"; do
  read -r rate frames <<< "$setup"
  settings ALSA "$default_name" " audioDeviceRate=\"$rate\"" " audioDeviceBufferSize=\"$frames\""
  measure "ALSA default, $frames frames at $rate Hz"
done
settings JACK tonkel-null "" ""
measure "JACK under pw-jack (server's buffer)" pw-jack
