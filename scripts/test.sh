#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test under a virtual X server; then builds the suites that exercise threads with
# ThreadSanitizer and runs them again; then builds the fuzz programs with clang and runs each for a
# short fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# Many cases spend their time waiting for the test service or a virtual display, so the suites run
# twice as many cases as there are cores side by side (the thread checker's window cases keep their
# cores busy drawing: one a core).
cases=$((2 * jobs))

# The builds of this command serve its runs alone: sources compiled in batches (a unity build),
# line tables as the sanitizer builds' only debug information (enough for their stacks) and the
# LLVM linker; together they take less than half the time of a developer's build.
quick=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
  -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)

asan=${LUMIVALE_TEST_BUILD:-build-asan}
scripts/build.sh "$asan" -DCMAKE_BUILD_TYPE=Debug -DLUMIVALE_ASAN=ON -DLUMIVALE_WERROR=ON \
  "${quick[@]}"
# intercept_tls_get_addr=0: tests/support/test_main.cpp says why; the programs the tests start
# take it from here.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
  ctest --test-dir "$asan" --output-on-failure -j "$cases" --timeout 300

tsan=${LUMIVALE_TSAN_BUILD:-build-tsan}
# The suites that exercise threads, one a line, and their ctest labels.
threaded=(
  test_core
  test_events
  test_logic_config
  test_logic_records
  test_jobs
  test_imaging
  test_context
  test_graphics_logic
  test_graphics_gl
  test_slideshow_playlist
  test_slideshow_scenes
  test_controller_ops
  test_controller_events
  test_controller_update
  test_controller_photos
  test_controller_upload
  test_controller_files
  test_controller_lists
  test_client
  test_client_e2e
  test_saver
  test_saver_e2e
  test_saver_host
  saver
  tsan_race_canary
)
labels=(core events logic jobs imaging graphics slideshow controller tsan_canary)
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVALE_TSAN=ON -DLUMIVALE_WERROR=ON \
  -DLUMIVALE_BENCH=OFF "${quick[@]}"
cmake --build "$tsan" -j "$jobs" --target "${threaded[@]}"
# A case's bound is only a guard against a hang: the thread checker's processes run several times
# slower than the ASan build's, and with twice as many busy processes as cores beside the run its
# slowest case has taken 120 s.
tsan_guard=600
# tests/tsan.supp is the one list of the prebuilt libraries (Qt, the desktop libraries its platform
# plugin loads, the GL driver, SQLite, the test service's HTTP library) whose reports every
# thread-checked run drops; the race canary (label tsan_canary) passes only when a race between the
# tree's own frames, one of them under Qt's event dispatch, is still reported through it.
# suppress_equal_addresses=0: the checker would otherwise search the list of every address it has
# dropped a report for at each new report, and the client's paints (a report dropped at every copy
# of a picture) grow it without end: a window case took twenty times as long. The first report
# ends the process (halt_on_error) whatever this flag says.
tsan_options="halt_on_error=1:suppress_equal_addresses=0:suppressions=$PWD/tests/tsan.supp"
export TSAN_OPTIONS="$tsan_options:second_deadlock_stack=1"
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
  ctest --test-dir "$tsan" --output-on-failure -j "$cases" --timeout "$tsan_guard" -L "$(IFS='|'; echo "${labels[*]}")"

# The client's window cases (events from the job thread reaching its windows; it forks for its
# two-process tests), its end-to-end cases and the screensaver's suites (the program's own cases
# and its end-to-end test included), with the same list of prebuilt libraries; Mesa's
# software renderer draws on the calling thread (LP_NUM_THREADS=0), so its own threads, not built
# with the sanitizer, stay out of the report. Each case runs in a process of its own (a process
# shuts its job threads down once), the window cases each on a display of its own, side by side.
TSAN_OPTIONS="$tsan_options:die_after_fork=0" LP_NUM_THREADS=0 \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
  ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout "$tsan_guard" \
  -L '^(client_windows|client_e2e|saver)$'

fuzz=${LUMIVALE_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMIVALE_FUZZ=ON -DLUMIVALE_TESTS=OFF -DLUMIVALE_BENCH=OFF -DLUMIVALE_GUI=OFF "${quick[@]}"
cmake --build "$fuzz" -j "$jobs" --target fuzz_programs
fuzz/run.sh "$fuzz" "${LUMIVALE_FUZZ_SECONDS:-25}"
