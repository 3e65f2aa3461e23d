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
