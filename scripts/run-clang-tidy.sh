#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) over every compile unit of source/ and
# tools/ in a configured and built folder (default: the sanitizer build,
# which is clang's). Any finding fails the run; each is printed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build="${1:-$TONKEL_ASAN_BUILD}"
database="$build/compile_commands.json"
[ -f "$database" ] || { echo "run-clang-tidy: no $database (configure and build $build first)" >&2; exit 2; }

# The project's own units, each once (the kit's sources are compiled by
# several targets; one of them is enough).
mapfile -t units < <(python3 - "$database" "$TONKEL_ROOT" <<'PY'
import json, os, sys
root = os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith((root + "/source/", root + "/tools/")) and path not in seen:
        seen.add(path)
        print(path)
PY
)
echo "clang-tidy: ${#units[@]} units of source/ and tools/ ($build)"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${units[@]}" \
  | xargs -P "$TONKEL_JOBS" -n 1 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error \
      > "$log" 2>&1 || status=$?

# clang-tidy's own tallies ("N warnings generated") are noise; findings are
# the lines that name a check.
if grep -q '\[[a-z-]*\(\.[A-Za-z]*\)*[a-z,-]*\]$' "$log" || [ "$status" -ne 0 ]; then
  grep -v -e 'warnings\? generated\.$' -e '^Suppressed ' -e 'Use -header-filter' -e 'Use -system-headers' "$log" >&2 || true
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: no findings"
