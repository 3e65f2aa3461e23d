#!/usr/bin/env bash
# Validates every built plug-in module with pluginval at strictness 10, once
# without and once with its editor tests (under a private X server). pluginval
# comes from ../shared/tools/pluginval beside the checkout; without it (as on a
# user's machine) this says so and does nothing.
set -euo pipefail
source "$(dirname "$0")/common.sh"

PLUGINVAL="${PLUGINVAL:-$TONKEL_ROOT/../shared/tools/pluginval/pluginval}"
if [ ! -x "$PLUGINVAL" ]; then
  echo "pluginval skipped: $PLUGINVAL not found (it is in ../shared/tools/pluginval on the project's machines)"
  exit 0
fi

MODULES="$TONKEL_BUILD/plugin-modules.txt"
[ -f "$MODULES" ] || { echo "no $MODULES: build first (bash scripts/run-tests.sh)" >&2; exit 1; }

logs="$TONKEL_BUILD/logs/pluginval"
mkdir -p "$logs"

LV2_HOME_TOOL="$TONKEL_BUILD/tools/lv2home/tonkel-lv2-home"

failed=0
while read -r format module; do
  [ -n "$format" ] || continue
  target=("$module")
  place=()
  if [ "$format" = "LV2" ]; then
    # pluginval takes an LV2 plug-in by its URI and finds it only in ~/.lv2
    # (and the system folders): run it with a home that holds this bundle.
    [ -x "$LV2_HOME_TOOL" ] || { echo "no $LV2_HOME_TOOL: build first (bash scripts/run-tests.sh)" >&2; exit 1; }
    target=("{uri}")
    place=("$LV2_HOME_TOOL" "$module")
  fi

  for gui in without with; do
    log="$logs/$format-$gui-gui.log"
    args=(--strictness-level 10 --validate "${target[@]}")
    runner=()
    if [ "$gui" = without ]; then
      args=(--skip-gui-tests "${args[@]}")
    else
      runner=(xvfb-run -a -s "-screen 0 1280x1024x24")
    fi
    start=$SECONDS
    if "${place[@]}" "${runner[@]}" "$PLUGINVAL" "${args[@]}" > "$log" 2>&1; then
      echo "pluginval $format ($gui editor tests): passed in $((SECONDS - start)) s"
    else
      echo "pluginval $format ($gui editor tests): FAILED, log in $log"
      grep -E '^!!! Test|FAILED' "$log" | head -n 20 || true
      failed=1
    fi
  done
done < "$MODULES"

exit $failed
