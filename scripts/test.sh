#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test under a virtual X server; then builds the suites that exercise threads with
# ThreadSanitizer and runs them again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

asan=${LUMIVALE_TEST_BUILD:-build-asan}
scripts/build.sh "$asan" -DCMAKE_BUILD_TYPE=Debug -DLUMIVALE_ASAN=ON -DLUMIVALE_WERROR=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" --timeout 300

tsan=${LUMIVALE_TSAN_BUILD:-build-tsan}
threaded=(test_core test_events test_logic_config test_logic_records test_jobs test_context
  test_slideshow_playlist test_slideshow_scenes)
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVALE_TSAN=ON -DLUMIVALE_WERROR=ON \
  -DLUMIVALE_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target "${threaded[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout 300 -L 'core|events|logic|jobs|slideshow'
