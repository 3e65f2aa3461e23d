#!/usr/bin/env bash
# The sanitizer pass: the engine tests and short fuzz runs under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang, libFuzzer), and the
# concurrency tests under ThreadSanitizer. Each in a build folder of its own.
# Then the static checks: clang-tidy over source/ and tools/ (with the
# sanitizer build's compile commands, which are clang's), and the format of
# the lines changed since .clang-format came in.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# The user's own sounds (model/OwnSounds.h) stay out of every test: each
# program and host the tests start looks in an empty folder of the build's.
export XDG_DATA_HOME="${TONKEL_TEST_DATA_HOME:-$TONKEL_ROOT/build/test-data-home}"
mkdir -p "$XDG_DATA_HOME"

bash "$TONKEL_ROOT/scripts/install-deps.sh"
cd "$TONKEL_ROOT"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$TONKEL_ROOT/tests/tsan.supp"

asan="$TONKEL_ASAN_BUILD"
tonkel_configure_asan -DTONKEL_FUZZ_SECONDS="${TONKEL_FUZZ_SECONDS:-60}"
cmake --build "$asan" -j "$TONKEL_JOBS" --target tonkel_tests tonkel_fuzz_all
(cd "$asan" && xvfb-run -a -s "-screen 0 1024x768x24" \
    ctest --output-on-failure -j "$TONKEL_JOBS" -R "^(CoolLoggerStore|Processor|Rendering|RingOut|LevelKitAudio|State|Lv2State|Loader|SampleFileReader|AudioThread|Concurrency|fuzz_)")

tsan="$TONKEL_ROOT/build-tsan"
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONKEL_SANITIZE=thread >/dev/null
cmake --build "$tsan" -j "$TONKEL_JOBS" --target tonkel_tests
(cd "$tsan" && xvfb-run -a -s "-screen 0 1024x768x24" \
    ctest --output-on-failure -R "^(Concurrency|State\.RestoreOffTheMessageThread|Loader|RenderingVoiceRelease|Cuts/RenderingVoiceRelease)")

bash "$TONKEL_ROOT/scripts/run-clang-tidy.sh" "$asan"
bash "$TONKEL_ROOT/scripts/check-format.sh"
