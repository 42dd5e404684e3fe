#!/usr/bin/env bash
# Configures and builds the tree. Usage: scripts/build.sh [build-dir] [extra cmake options...]
# With LUMIVALE_TARGETS set (names separated by blanks) only those targets and what they need are
# built; otherwise everything.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
targets=()
if [[ -n ${LUMIVALE_TARGETS:-} ]]; then
  read -r -a names <<< "$LUMIVALE_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
