#!/usr/bin/env bash
# Checks the built Debian packages without installing them: their relations
# and control files, then both unpacked into one temporary root as apt would
# install them: every link resolves, the kit is there once (in tonkel-data)
# and each format reaches it through its link, the guide is there, the
# binaries carry the hardening flags, every library they open at run time is
# declared, the unpacked render tool plays the demo through each unpacked
# plug-in module, and lintian finds no error and no warning (and no
# informational tag but those listed below, with the reason each is kept).
# Last, check-clean-root.sh installs both into a clean Debian 12 root and
# uses them there.
#   check-package.sh tonkel_<version>_amd64.deb tonkel-data_<version>_all.deb
set -euo pipefail
deb="$(realpath "$1")"
data_deb="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
demo="$here/../../examples/demo.mid"

# The format table of the build that made the packages.
source "$(dirname "$deb")/generated/tonkel-formats.sh"
[ "$TONKEL_BUILD_LAYOUT" = system ] || { echo "$(dirname "$deb") was not built in the system layout" >&2; exit 1; }
prefix=usr
in_prefix() { echo "$prefix/$(tonkel_format_path system "$1" "$2")"; }

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$data_deb" "$root"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
field() { dpkg-deb -f "$1" "$2"; }

# Relations: the kit is an architecture-independent package of the same
# version, which tonkel depends on exactly; JACK servers are suggested.
version="$(field "$deb" Version)"
[ "$(field "$deb" Package)" = tonkel ] && [ "$(field "$deb" Architecture)" = amd64 ] \
  && pass "tonkel $version, amd64" || fail "the first package is not tonkel for amd64"
[ "$(field "$data_deb" Package)" = tonkel-data ] && [ "$(field "$data_deb" Architecture)" = all ] \
  && [ "$(field "$data_deb" Version)" = "$version" ] \
  && pass "tonkel-data $version, Architecture: all" || fail "the second package is not tonkel-data $version for all architectures"
if field "$deb" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qx "tonkel-data (= $version)"; then
  pass "tonkel depends on tonkel-data (= $version)"
else
  fail "tonkel's Depends lacks tonkel-data (= $version): $(field "$deb" Depends)"
fi
field "$deb" Depends | grep -q 'libc6' && pass "tonkel depends on the libraries its binaries link" \
  || fail "tonkel's Depends names no shared library: $(field "$deb" Depends)"
[ "$(field "$deb" Suggests)" = "jackd2 | pipewire-jack" ] && pass "tonkel suggests jackd2 | pipewire-jack" \
  || fail "tonkel's Suggests is \"$(field "$deb" Suggests)\", not \"jackd2 | pipewire-jack\""
# The names of packages tonkel depends on or recommends.
related="$(printf '%s,%s' "$(field "$deb" Depends)" "$(field "$deb" Recommends)" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | sort -u)"
field "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx fontconfig-config \
  && pass "tonkel depends on fontconfig-config (the fonts' configuration, and a font)" \
  || fail "tonkel's Depends lacks fontconfig-config: without it no text is drawn"

# No maintainer scripts: nothing in either package's control archive but the
# control file and the checksums.
for package in "$deb" "$data_deb"; do
  control="$(dpkg-deb --ctrl-tarfile "$package" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')"
  [ "$control" = "control md5sums " ] && pass "$(basename "$package"): no maintainer scripts" \
    || fail "$(basename "$package") has control files $control"
done

libraries=() kit_links=() modules=()
for format in $TONKEL_FORMATS; do
  libraries+=("$(in_prefix "$format" library)")
  kit_links+=("$(in_prefix "$format" kit)")
done
for format in $TONKEL_PLUGIN_FORMATS; do
  modules+=("$(in_prefix "$format" module)")
done
for f in "${libraries[@]}" "$(in_prefix LV2 module)/manifest.ttl" \
         "$prefix/$TONKEL_system_BIN_FOLDER/tonkel" "$prefix/$TONKEL_system_BIN_FOLDER/tonkel-render" \
         "$prefix/$TONKEL_system_BIN_FOLDER/tonkel-kit" usr/share/man/man1/tonkel-kit.1.gz \
         usr/share/man/man1/tonkel-render.1.gz usr/share/doc/tonkel/copyright usr/share/doc/tonkel/changelog.gz \
         usr/share/doc/tonkel-data/copyright usr/share/doc/tonkel-data/changelog.gz \
         usr/share/applications/tonkel.desktop usr/share/icons/hicolor/64x64/apps/tonkel.png; do
  [ -e "$root/$f" ] || fail "$f is missing"
done

# The guide: the sounds with their program numbers, Limit Voices, own
# recordings made with tonkel-kit into the own folder, and what LV2 hosts such as Ardour show.
guide="$root/usr/share/doc/tonkel/README.gz"
if [ -f "$guide" ]; then
  missing=""
  for text in "0  Tavio" "14  Heart" "Limit Voices" "tonkel-kit make" "~/.local/share/tonkel/own" "In an LV2 host" "Ardour"; do
    zcat "$guide" | grep -qF -- "$text" || missing="$missing \"$text\""
  done
  [ -z "$missing" ] && pass "the guide is usr/share/doc/tonkel/README.gz" || fail "the guide lacks$missing"
else
  fail "no guide at usr/share/doc/tonkel/README.gz"
fi
for page in tonkel tonkel-render tonkel-kit; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -qF "/usr/share/doc/tonkel/README.gz" \
    && pass "$page(1) points to the guide" || fail "$page(1) does not point to the guide"
done

broken="$(find "$root" -xtype l)"
[ -z "$broken" ] && pass "every link resolves" || fail "links that lead nowhere: $broken"

wavs="$(find "$root" -name '*.wav' -type f | wc -l)"
[ "$wavs" -eq 315 ] && pass "one copy of the kit (315 files)" || fail "$wavs sample files in the packages, not one kit of 315"
in_tonkel="$(dpkg-deb -c "$deb" | grep -c '\.wav$' || true)"
[ "$in_tonkel" -eq 0 ] && pass "the kit is in tonkel-data only" || fail "$in_tonkel sample files in tonkel itself"

kit="$(realpath "$root/$prefix/$TONKEL_system_KIT_FOLDER")"
for link in "${kit_links[@]}"; do
  if [ -L "$root/$link" ] && [ "$(realpath "$root/$link")" = "$kit" ] && [[ "$(readlink "$root/$link")" != /* ]]; then
    pass "$link is a relative link to the kit"
  else
    fail "$link is not a relative link to $prefix/$TONKEL_system_KIT_FOLDER"
  fi
done

# The packaged binaries: the plug-ins' libraries, the program, the render tool.
mapfile -t binaries < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | sort)

# Hardening, as Debian 12's dpkg-buildflags gives it with bindnow: stack
# protector, fortified functions, read-only relocations bound at load time,
# position-independent code, on every packaged binary. (Control-flow
# protection is no default of Debian 12's flags.)
while IFS= read -r binary; do
  name="${binary#"$root"/}"
  if report="$(hardening-check --nocfprotection "$binary" 2>&1)"; then
    pass "$name is hardened"
  else
    fail "$name lacks hardening: $(printf '%s\n' "$report" | grep ': no' | grep -v '(ignored)' | tr -s ' ' | tr '\n' ';')"
  fi
done < <(printf '%s\n' "${binaries[@]}")

# Libraries the binaries open at run time (dlopen), which dpkg-shlibdeps
# cannot see: a library name in a binary that it does not link. Each comes
# from a package (on this machine) that tonkel depends on or recommends;
# libjack aside, which the suggested JACK servers bring.
while IFS= read -r binary; do
  needed="$(readelf -d "$binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')"
  undeclared=""
  for soname in $(strings -a "$binary" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u); do
    grep -qxF "$soname" <<< "$needed" && continue
    [[ "$soname" == libjack.so.* ]] && continue
    package="$(dpkg -S "*/$soname" 2> /dev/null | head -n 1 | cut -d: -f1)"
    grep -qxF "${package:-?}" <<< "$related" || undeclared="$undeclared $soname (${package:-no package here})"
  done
  if [ -z "$undeclared" ]; then
    pass "${binary#"$root"/}: every library it opens at run time is declared"
  else
    fail "${binary#"$root"/} opens at run time, undeclared:$undeclared"
  fi
done < <(printf '%s\n' "${binaries[@]}")

# tonkel-data's copyright describes the kit it holds, not tonkel's code.
data_copyright="$root/usr/share/doc/tonkel-data/copyright"
if grep -q "sample kit" "$data_copyright" && ! grep -qE "JUCE|FST|font" "$data_copyright"; then
  pass "tonkel-data's copyright describes the sample kit"
else
  fail "tonkel-data's copyright does not describe what tonkel-data holds"
fi

# The unpacked render tool, through each unpacked plug-in module. It warns
# when the plug-in stays silent while loading, which is what a kit it cannot
# reach looks like.
work="$root/.render"
mkdir -p "$work"
for module in "${modules[@]}"; do
  out="$work/$(basename "$module").wav"
  if "$root/$prefix/$TONKEL_system_BIN_FOLDER/tonkel-render" --module "$root/$module" --midi "$demo" --out "$out" --quiet 2> "$work/err" \
     && [ ! -s "$work/err" ] && python3 - "$out" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as w:
    assert w.getsampwidth() == 3
    data = w.readframes(w.getnframes())
peak = max(abs(int.from_bytes(data[i:i + 3], 'little', signed=True)) for i in range(0, len(data), 3))
sys.exit(0 if peak > 0.01 * 2**23 else 1)
PY
  then
    pass "the demo plays through $module"
  else
    fail "the demo does not play through $module: $(cat "$work/err")"
  fi
done

# The unpacked tonkel-kit finds the package's kit from its own place, as
# installed: every note of every sound from the kit.
kit_list="$(XDG_DATA_HOME="$work/data" "$root/$prefix/$TONKEL_system_BIN_FOLDER/tonkel-kit" list 2>&1)"
if [ "$(grep -c ' kit 59-79$' <<< "$kit_list")" -eq 15 ]; then
  pass "tonkel-kit list finds the package's kit"
else
  fail "tonkel-kit list does not find the package's kit: $kit_list"
fi

# Lintian: no error and no warning. The informational tags kept, and why:
#   spelling-error-in-binary           in strings of the framework and the VST3 SDK compiled
#                                      into tonkel-render (its plug-in hosting), not ours to mend
#   binary-has-unneeded-section        .comment: the compiler's version note, which CPack's strip
#                                      keeps (dh_strip would remove it); it costs a few hundred bytes
kept_tags='spelling-error-in-binary|binary-has-unneeded-section'
if lintian_out="$(lintian --fail-on error,warning --display-info "$deb" "$data_deb" 2>&1)"; then
  pass "lintian reports no error and no warning"
else
  fail "lintian reports errors or warnings"
fi
others="$(printf '%s\n' "$lintian_out" | grep -E '^[EWI]:' | grep -vE "^I: [^:]+: ($kept_tags) " || true)"
[ -z "$others" ] && pass "lintian's informational tags are only the ones kept" \
  || fail "lintian tags not accounted for"
[ -n "$lintian_out" ] && printf '%s\n' "$lintian_out"

# Installed into a clean root by apt, and used there.
bash "$here/check-clean-root.sh" "$deb" "$data_deb" || failures=$((failures + $?))

echo "$failures failed"
[ "$failures" -eq 0 ]
