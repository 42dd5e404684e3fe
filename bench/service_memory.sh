#!/usr/bin/env bash
# The local service's own memory over repeated sign-ins: `lumivale-service --seed-load SHAPE` (by
# default the load account of the memory notes, its own 100,000 photos and 4 friends of 100,000),
# then ROUNDS sign-ins of that account one after another on one home, as a user's starts (20 by
# default): each the sign-in through the job queue as the programs run it (`bench_photos
# --child=signin`: every photo list with its descriptions), then a few photos fetched as a
# slideshow fetches them (`lumivale-cli download`, a storage ticket each). After each round the
# service's resident size (VmRSS); at the end the last round's over the first's. Goal: within
# 10 %. A tool for measuring by hand, not a timed test.
#   bench/service_memory.sh [build-dir] [rounds] [shape]
#   LUMIVALE_CLI_BIN, LUMIVALE_BENCH_PHOTOS_BIN, LUMIVALE_SERVICE_BIN: other builds' programs
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-rel}
rounds=${2:-20}
shape=${3:-photos=100000,friends=4,friend-photos=100000}
service_bin=${LUMIVALE_SERVICE_BIN:-$dir/tools/service/lumivale-service}
cli_bin=${LUMIVALE_CLI_BIN:-$dir/tools/cli/lumivale-cli}
photos_bin=${LUMIVALE_BENCH_PHOTOS_BIN:-$dir/bench/bench_photos}
source scripts/demo-service.sh
start_demo_service "$service_bin" lumivale-service-memory --seed-load "$shape"
rss() { awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$service_pid/status"; }
echo "seeded: service $(rss) MiB"

export LUMIVALE_PASSWORD=load HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
# The account's first photos have pictures (tools/service/load.cpp): five of their ids, once.
mapfile -t guids < <("$cli_bin" --user load@lumivale.test photos | awk '/^  / {print $1}' |
  head -5)
echo "listed: service $(rss) MiB, fetching ${#guids[@]} photos a round"

first=
for round in $(seq "$rounds"); do
  if ! "$photos_bin" --child=signin --uid=load@lumivale.test >"$work/signin.out" 2>&1; then
    echo "round $round: the sign-in failed"
    tail -3 "$work/signin.out"
  fi
  for guid in "${guids[@]}"; do
    "$cli_bin" --user load@lumivale.test download "$guid" "$work/photo.jpg" >/dev/null
  done
  now=$(rss)
  [[ -n $first ]] || first=$now
  echo "round $round: service $now MiB (sign-in $(cat "$HOME/figure.txt" 2>/dev/null) ms)"
done
awk -v a="$first" -v b="$now" -v n="$rounds" \
  'BEGIN {printf "service after sign-in 1: %d MiB, after %d: %d MiB, %.3f of the first\n", a, n, b, b / a}'
