# Sourced by the scripts that run an LV2 host on one bundle.
# make_lv2_path BUNDLE: a search path in $work/lv2 holding the bundle and the
# system's LV2 specifications (without which lilv knows no plug-in classes,
# and hosts no instruments), but no other copy of the plug-in. Sets lv2_path.
make_lv2_path() {
  lv2_path="$work/lv2"
  mkdir -p "$lv2_path"
  ln -s "$1" "$lv2_path/$(basename "$1")"
  for schema in /usr/lib/lv2/*.lv2; do
    [ -e "$schema/manifest.ttl" ] && [ ! -e "$schema/Tonkel.so" ] && ln -s "$schema" "$lv2_path/"
  done
}
