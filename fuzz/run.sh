#!/usr/bin/env bash
# Runs every fuzz program of a build for a fixed time each, starting from the committed seeds.
# Usage: fuzz/run.sh [build-dir] [seconds per program]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-25}
work="$build/fuzz-runs"
for program in "$build"/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  mkdir -p "$work/$name"
  # New inputs go to the scratch folder; a failing input is kept there as crash-*.
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$name/" "$work/$name" "fuzz/corpus/${name#fuzz_}" \
      >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"
    echo "== $name failed; the failing input is in $work/$name/"
    exit 1
  fi
  echo "== $name: $(grep -E '^#[0-9]+' "$work/$name.log" | tail -n 1)"
done
