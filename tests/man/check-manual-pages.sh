#!/usr/bin/env bash
# Formats each manual page given as man does, and fails on any warning from
# groff or man, or when lexgrog (which mandb uses for whatis and apropos)
# cannot read the page's NAME line.
set -u
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: warnings:" >&2
    echo "$warnings" >&2
    status=1
  fi
  if ! lexgrog "$page" >/dev/null; then
    echo "$page: lexgrog cannot read its NAME section" >&2
    status=1
  fi
done
exit $status
