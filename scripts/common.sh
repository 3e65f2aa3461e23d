# Shared settings of the project's scripts; sourced, not run.
TONKEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TONKEL_BUILD="${TONKEL_BUILD:-$TONKEL_ROOT/build}"
TONKEL_JOBS="${TONKEL_JOBS:-$(nproc)}"

tonkel_configure() {
  cmake -S "$TONKEL_ROOT" -B "$TONKEL_BUILD" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

tonkel_build() {
  cmake --build "$TONKEL_BUILD" -j "$TONKEL_JOBS" --target "$@"
}

# The AddressSanitizer + UndefinedBehaviorSanitizer build (clang, with the
# libFuzzer targets), in a folder of its own; the sanitizers' settings are
# exported for what runs next.
TONKEL_ASAN_BUILD="${TONKEL_ASAN_BUILD:-$TONKEL_ROOT/build-asan}"

tonkel_configure_asan() {
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$TONKEL_ROOT/tests/lsan.supp:fast_unwind_on_malloc=0"
  cmake -S "$TONKEL_ROOT" -B "$TONKEL_ASAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTONKEL_SANITIZE=address,undefined -DTONKEL_FUZZ=ON "$@" >/dev/null
}

# tonkel_build_fuzz_targets LOG: the sanitizer build's fuzz targets, with the
# build's output in LOG (printed if it fails); then the sanitizers' settings
# for fuzzing. Inputs are checked for crashes and sanitizer reports; the
# processor and the modules live for the whole run, so leaks are not tracked
# per input.
tonkel_build_fuzz_targets() {
  bash "$TONKEL_ROOT/scripts/install-deps.sh"
  echo "Building the fuzz targets in $TONKEL_ASAN_BUILD (log: $1)"
  if ! { tonkel_configure_asan && cmake --build "$TONKEL_ASAN_BUILD" -j "$TONKEL_JOBS" --target tonkel_fuzz_all; } > "$1" 2>&1; then
    cat "$1"
    exit 1
  fi
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  # The leak reports' slow unwinding (fast_unwind_on_malloc=0) would take
  # every allocation's stack the slow way: five times fewer runs a second.
  unset LSAN_OPTIONS
}

# The fuzz scripts' shared reading. tonkel_check_seconds SECONDS USAGE: a
# whole number of seconds, or USAGE on stderr and exit status 2.
tonkel_check_seconds() {
  if ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
    echo "$2" >&2
    exit 2
  fi
}

# tonkel_fuzz_stat LOG NAME: a statistic that libFuzzer printed at the end of
# a run (-print_final_stats=1), such as average_exec_per_sec.
tonkel_fuzz_stat() {
  sed -n "s/^stat::$2: *//p" "$1"
}

# tonkel_fuzz_coverage LOG [first]: the coverage libFuzzer reported last in a
# log, or with "first" when it had read its corpus.
tonkel_fuzz_coverage() {
  if [[ "${2:-}" == first ]]; then
    grep -m1 -o 'INITED cov: [0-9]*' "$1" | grep -o '[0-9]*$' || true
  else
    grep -o 'cov: [0-9]*' "$1" | tail -n 1 | grep -o '[0-9]*$' || true
  fi
}
