#!/usr/bin/env bash
# Checks a built Debian package without installing it: unpacked into a
# temporary root, every link resolves, the kit is there once and each format
# reaches it through its link, the unpacked render tool plays the demo through
# each unpacked plug-in module, and lintian finds no error.
#   check-package.sh tonkel_<version>_amd64.deb
set -euo pipefail
deb="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
demo="$here/../../examples/demo.mid"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for f in usr/lib/vst3/Tonkel.vst3/Contents/x86_64-linux/Tonkel.so usr/lib/vst/Tonkel.so \
         usr/lib/lv2/Tonkel.lv2/Tonkel.so usr/lib/lv2/Tonkel.lv2/manifest.ttl \
         usr/lib/tonkel/tonkel usr/bin/tonkel usr/bin/tonkel-render \
         usr/share/man/man1/tonkel-render.1.gz usr/share/doc/tonkel/copyright usr/share/doc/tonkel/changelog.gz \
         usr/share/applications/tonkel.desktop usr/share/icons/hicolor/64x64/apps/tonkel.png; do
  [ -e "$root/$f" ] || fail "$f is missing"
done

broken="$(find "$root" -xtype l)"
[ -z "$broken" ] && pass "every link resolves" || fail "links that lead nowhere: $broken"

wavs="$(find "$root" -name '*.wav' -type f | wc -l)"
[ "$wavs" -eq 315 ] && pass "one copy of the kit (315 files)" || fail "$wavs sample files in the package, not one kit of 315"

kit="$(realpath "$root/usr/share/tonkel")"
for link in usr/lib/vst3/Tonkel.vst3/Contents/x86_64-linux/Tonkel usr/lib/vst/Tonkel usr/lib/lv2/Tonkel.lv2/Tonkel usr/lib/tonkel/Tonkel; do
  if [ -L "$root/$link" ] && [ "$(realpath "$root/$link")" = "$kit" ] && [[ "$(readlink "$root/$link")" != /* ]]; then
    pass "$link is a relative link to the kit"
  else
    fail "$link is not a relative link to usr/share/tonkel"
  fi
done

# The unpacked render tool, through each unpacked plug-in module. It warns
# when the plug-in stays silent while loading, which is what a kit it cannot
# reach looks like.
work="$root/.render"
mkdir -p "$work"
for module in usr/lib/vst3/Tonkel.vst3 usr/lib/vst/Tonkel.so usr/lib/lv2/Tonkel.lv2; do
  out="$work/$(basename "$module").wav"
  if "$root/usr/bin/tonkel-render" --module "$root/$module" --midi "$demo" --out "$out" --quiet 2> "$work/err" \
     && ! grep -q "stayed silent" "$work/err" && python3 - "$out" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = data.find(b'data')
size = struct.unpack('<I', data[at + 4:at + 8])[0]
samples = struct.unpack('<%df' % (size // 4), data[at + 8:at + 8 + size])
sys.exit(0 if max(abs(s) for s in samples) > 0.01 else 1)
PY
  then
    pass "the demo plays through $module"
  else
    fail "the demo does not play through $module: $(cat "$work/err")"
  fi
done

# Lintian: no error. Its warnings are listed for the reader.
if lintian_out="$(lintian --fail-on error "$deb" 2>&1)"; then
  pass "lintian reports no error"
else
  fail "lintian reports errors"
fi
[ -n "$lintian_out" ] && printf '%s\n' "$lintian_out"

echo "$failures failed"
[ "$failures" -eq 0 ]
