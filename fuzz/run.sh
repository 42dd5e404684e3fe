#!/usr/bin/env bash
# Runs every fuzz program of a build for a fixed time each, starting from the committed seeds, as
# many side by side as there are cores.
# Usage: fuzz/run.sh [build-dir] [seconds per program]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-25}
work="$build/fuzz-runs"
slots=$(nproc)

# One program's run; a failing input is kept in its scratch folder as crash-*.
fuzz_one() {
  local program=$1 name
  name=$(basename "$program")
  mkdir -p "$work/$name"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$name/" "$work/$name" "fuzz/corpus/${name#fuzz_}" \
      >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"
    echo "== $name failed; the failing input is in $work/$name/"
    return 1
  fi
  echo "== $name: $(grep -E '^#[0-9]+' "$work/$name.log" | tail -n 1)"
}

failed=0
running=0
for program in "$build"/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  if [ "$running" -ge "$slots" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$program" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
