#!/usr/bin/env bash
# Checks that the C++ lines changed since BASE (default: the last commit that
# changed .clang-format, so that a change of the rules starts afresh) are
# formatted as .clang-format says. Lines nobody changed since are left as
# they are: the tree is not reformatted whole.
# Prints the needed changes and fails when there are any.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$TONKEL_ROOT"

base="${1:-$(git log --format=%H -1 -- .clang-format 2>/dev/null || true)}"
if [ -z "$base" ] || ! git cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "check-format: no base commit in this clone's history; nothing to compare" >&2
  exit 0
fi

changes="$(git clang-format --diff --extensions c,cpp,h "$base" -- source tools tests benchmarks 2>&1 || true)"
case "$changes" in
  ""|*"no modified files to format"*|*"did not modify any files"*)
    echo "check-format: changed lines since ${base:0:8} are formatted" ;;
  *)
    printf '%s\n' "$changes" >&2
    echo "check-format: the lines above differ from .clang-format (git clang-format ${base:0:8} applies it)" >&2
    exit 1 ;;
esac
