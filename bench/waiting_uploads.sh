#!/usr/bin/env bash
# Sign-in time with photos waiting to upload, and the copies on the service downloaded per start:
# the load account holds 100 camera-style names (IMG_0001.jpg ... IMG_0100.jpg, 10 untitled
# photos of each, `lumivale-service --seed-load camera=100`); its store holds 0, 20 or 100
# waiting uploads of those names (untitled, pictures the service does not hold, reservations
# whose commit was never noted: each needs a look-up). Each run is a new service (at 0 or 50 ms a
# call, `--latency-ms`) and a new store; the first start keeps the waiting uploads and signs in,
# the second start signs in over the store the first one left. A start is
# `bench_waiting_uploads`: the sign-in through the job queue as the programs run it, timed from
# queueing it to AccountLogInSucceeded (the client then shows the account's slideshow), its
# look-ups then waited for. The copies downloaded by a start are the digests of copies on the
# service that it kept in the store (each copy is downloaded once and kept by its guid; every
# copy of this account has a digest). The cases run interleaved, ROUNDS rounds (at least 5), and
# the table gives the median and spread of each. A tool for measuring by hand, not a timed test.
#   bench/waiting_uploads.sh [build-dir] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
rounds=${2:-5}
[[ $rounds -ge 5 ]] || { echo "at least 5 rounds" >&2; exit 2; }
service_bin=$dir/tools/service/lumivale-service
child_bin=${LUMIVALE_BENCH_WAITING_BIN:-$dir/bench/bench_waiting_uploads}
source scripts/demo-service.sh
results=$(mktemp "${TMPDIR:-/tmp}/waiting-uploads.XXXXXX")
trap 'rm -f "$results"' EXIT

# The digests of copies on the service the store in $1 keeps.
kept_digests() {
  local db
  db=$(find "$1" -name '*.db' -print -quit)
  [[ -n $db ]] && sqlite3 "$db" 'SELECT count(*) FROM copy_digests;' || echo 0
}

# One run: a new service at $1 ms a call and a new store with $2 waiting uploads; appends
# "latency waiting first_ms first_copies second_ms second_copies" to the results.
run_case() {
  local latency=$1 waiting=$2
  (
    start_demo_service "$service_bin" lumivale-waiting --seed-load camera=100 \
      --latency-ms "$latency" >/dev/null
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
    export XDG_DATA_HOME=$work/home/.local/share LUMIVALE_PASSWORD=load
    mkdir -p "$HOME"
    first=$("$child_bin" --waiting="$waiting")
    copies1=$(kept_digests "$HOME/media")
    second=$("$child_bin")
    copies2=$(kept_digests "$HOME/media")
    echo "$latency $waiting $first $copies1 $second $((copies2 - copies1))" >>"$results"
  )
}

cases=("0 0" "0 20" "0 100" "50 0" "50 20" "50 100")
for round in $(seq "$rounds"); do
  # A new order in every round, so that no case always follows the same one.
  mapfile -t order < <(printf '%s\n' "${cases[@]}" | shuf)
  for one in "${order[@]}"; do
    run_case $one
  done
  echo "round $round of $rounds done" >&2
done

# Median and spread (lowest-highest) of each column per case.
printf '%-8s %-8s %-22s %-14s %-22s %-14s\n' "ms/call" waiting "first sign-in ms" "first copies" \
  "second sign-in ms" "second copies"
for one in "${cases[@]}"; do
  read -r latency waiting <<<"$one"
  stats() {
    awk -v l="$latency" -v w="$waiting" -v c="$1" '$1 == l && $2 == w { print $c }' "$results" |
      sort -n | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%d (%d-%d)", m, v[1], v[NR] }'
  }
  printf '%-8s %-8s %-22s %-14s %-22s %-14s\n' "$latency" "$waiting" "$(stats 3)" "$(stats 4)" \
    "$(stats 5)" "$(stats 6)"
done
