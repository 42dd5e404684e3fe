#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=${LUMIVALE_TEST_BUILD:-build-asan}
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Debug -DLUMIVALE_ASAN=ON -DLUMIVALE_WERROR=ON \
  -DLUMIVALE_BENCH=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
