#!/usr/bin/env bash
# Sets up a fresh machine, builds every format (VST3, VST2, LV2 and the
# standalone program) with the default sample kit, installs them (default:
# into the home folder, or the prefix given as $1) and renders the demo tune
# through the installed VST3 module.
#
# One line per stage; each stage's full output goes to build/logs/, and is
# shown only when the stage fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"

PREFIX="${1:-$HOME}"
LOGS="$TONKEL_BUILD/logs"
mkdir -p "$LOGS"
started=$SECONDS

# stage NAME COMMAND...: runs the command with its output in the stage's log.
stage() {
  local name="$1"; shift
  local log="$LOGS/$name.log" start=$SECONDS
  printf '%-10s ' "$name"
  if "$@" > "$log" 2>&1; then
    printf 'done (%ss)\n' $((SECONDS - start))
  else
    printf 'FAILED (%ss); its log, %s:\n\n' $((SECONDS - start)) "$log"
    cat "$log"
    exit 1
  fi
}

# The build shows its progress on a terminal, from the build tool's own count.
build_with_progress() {
  local log="$LOGS/build.log"
  cmake --build "$TONKEL_BUILD" -j "$TONKEL_JOBS" --target Tonkel_All tonkel-kitgen tonkel-render tonkel-kit > "$log" 2>&1 &
  local pid=$!
  printf 'build      '
  if [ -t 1 ]; then
    while kill -0 "$pid" 2>/dev/null; do
      printf '\rbuild      %s' "$(grep -o '^\[ *[0-9]*%\]' "$log" | tail -n 1)"
      sleep 1
    done
    printf '\rbuild      '
  fi
  wait "$pid"
}

stage packages bash "$TONKEL_ROOT/scripts/install-deps.sh" build
stage configure tonkel_configure
# Where this build installs what (from packaging/Formats.cmake).
source "$TONKEL_BUILD/generated/tonkel-formats.sh"
layout="$TONKEL_BUILD_LAYOUT"
start=$SECONDS
if build_with_progress; then
  printf 'done (%ss)      \n' $((SECONDS - start))
else
  printf 'FAILED; its log, %s:\n\n' "$LOGS/build.log"
  cat "$LOGS/build.log"
  exit 1
fi
stage kit cmake --build "$TONKEL_BUILD" -j "$TONKEL_JOBS" --target tonkel_kit
stage install cmake --install "$TONKEL_BUILD" --prefix "$PREFIX" --component Tonkel

mkdir -p "$TONKEL_ROOT/out"
DEMO_WAV="$TONKEL_ROOT/out/demo.wav"
stage demo "$TONKEL_BUILD/tools/render/tonkel-render" --quiet \
    --module "$PREFIX/$(tonkel_format_path "$layout" VST3 module)" --midi "$TONKEL_ROOT/examples/demo.mid" --out "$DEMO_WAV"

bin="TONKEL_${layout}_BIN_FOLDER" data="TONKEL_${layout}_DATA_FOLDER" kit="TONKEL_${layout}_KIT_FOLDER" man="TONKEL_${layout}_MAN_FOLDER"
echo
echo "Finished in $((SECONDS - started))s. Installed (full logs in $LOGS):"
for format in $TONKEL_PLUGIN_FORMATS; do
  name="TONKEL_${format}_NAME"
  uri=""
  [ "$format" = LV2 ] && uri="   (URI $TONKEL_LV2_URI)"
  printf '  %-14s %s%s\n' "${!name} plug-in" "$PREFIX/$(tonkel_format_path "$layout" "$format" module)" "$uri"
done
cat <<SUMMARY
  program        $PREFIX/${!bin}/tonkel, with a menu entry in $PREFIX/${!data}/applications
  render tool    $PREFIX/${!bin}/tonkel-render
  own sounds     $PREFIX/${!bin}/tonkel-kit (makes a sound from a recording of yours)
  manual pages   $PREFIX/${!man} (man tonkel, man tonkel-render, man tonkel-kit)
  sample kit     $PREFIX/${!kit} (each format's Tonkel folder links to it)
  demo           $DEMO_WAV

In a host: rescan plug-ins; $TONKEL_PRODUCT_NAME appears as an instrument by $TONKEL_COMPANY_NAME in the
LV2, VST3 and VST lists. Without a host: run tonkel (or pick Tonkel in the
desktop menu), choose the audio and MIDI devices under Options, and play.
SUMMARY
