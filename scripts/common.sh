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
