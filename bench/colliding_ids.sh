#!/usr/bin/env bash
# Photo ids made to collide under the C++ library's fixed-seed text hash against ids of the same
# shape that do not (tools/service/colliding_ids.h), read by the command-line client
# (`lumivale-cli photos`: wall and processor time, peak resident size, from /usr/bin/time) and by
# the client signing in through its sign-in view under a virtual X server (wall time from the
# typed Return until the account's settings file is written, its processor time then from
# /proc). One test service per shape and size, seeded with the load account
# (`--seed-load photos=N,guids=colliding|scattered`); the rounds run every case once, the two
# shapes of a size side by side, which of them first alternating; each run starts in a new home.
# Prints every run, then per case the median and range, and the median and range of the ratio
# colliding / scattered taken round by round (goal: <= 3). A tool for measuring by hand.
#   bench/colliding_ids.sh [build-dir] [rounds] [sizes] [cli|client|both]
# Example: bench/colliding_ids.sh build 5 50000,100000 both
set -euo pipefail
cd "$(dirname "$0")/.."
# The sign-in typed into the client; the script its run starts (bash -c, under xvfb-run, whose
# shell drops exported functions) sources it again.
source bench/load_sign_in.sh
dir=${1:-build}
rounds=${2:-5}
IFS=, read -r -a sizes <<<"${3:-50000,100000}"
which=${4:-both}
service_bin=$dir/tools/service/lumivale-service
cli_bin=${LUMIVALE_CLI_BIN:-$dir/tools/cli/lumivale-cli}
client_bin=${LUMIVALE_CLIENT_BIN:-$dir/client/lumivale-client}
work=$(mktemp -d "${TMPDIR:-/tmp}/lumivale-colliding.XXXXXX")
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_all EXIT

# Starts a seeded service; its "export" line lands in $work/NAME.env.
start_service() {
  local name=$1 shape=$2
  "$service_bin" --data "$work/$name-data" --seed-load "$shape" >"$work/$name.out" 2>&1 &
  pids+=($!)
  local pid=$!
  for _ in $(seq 3000); do
    if grep -q '^export ' "$work/$name.out"; then
      grep -m1 '^export ' "$work/$name.out" | sed 's/^export //' | tr ' ' '\n' >"$work/$name.env"
      return
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the service $name did not start:" >&2
  cat "$work/$name.out" >&2
  exit 1
}

# Runs a command with the environment of the named service and a new home.
with_service() {
  local name=$1
  shift
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  env $(cat "$work/$name.env") HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
    "$@"
  rm -rf "$home"
}

cli_run() {
  local name=$1
  with_service "$name" bash -c '
    LUMIVALE_PASSWORD=load /usr/bin/time -f "%e %U %S %M" -o "$2" "$1" \
      --user load@lumivale.test photos >"$2.out" 2>"$2.err" || echo "failed: $(tail -1 "$2.err")" >&2
    read -r wall user sys peak < <(tail -1 "$2")
    echo "result $(grep -c "^" "$2.out") $wall $(echo "$user + $sys" | bc) $((peak / 1024))"
  ' _ "$cli_bin" "$work/cli-time"
}

client_run() {
  local name=$1
  with_service "$name" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    exec 3>&1 1>&2  # only the result line goes to the caller
    source bench/load_sign_in.sh
    QT_QPA_PLATFORM=xcb "$1" 2>"$2" & pid=$!
    trap "kill $pid 2>/dev/null" EXIT
    sleep 4
    # The main window (looked up again should the first one found have gone), its toolbar
    # Sign-In button near its top right corner.
    width=
    for _ in $(seq 50); do
      wid=$(xdotool search --onlyvisible --name "^Lumivale$" | head -n1)
      width=$([[ -n $wid ]] && xdotool getwindowgeometry --shell "$wid" 2>/dev/null |
        sed -n "s/^WIDTH=//p")
      [[ -n $width ]] && break
      sleep 0.2
    done
    if [[ -z $width ]]; then echo "result 0 failed 0 0" >&3; exit 0; fi
    type_load_sign_in "$wid" "$width"
    ticks=$(getconf CLK_TCK)
    cpu() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
    before=$(cpu)
    start=$(date +%s.%N)
    xdotool key Return
    wall=timeout
    for _ in $(seq 60000); do
      if [[ -n $(find "$HOME" -type f -name "load@lumivale.test*" ! -name "*.db*" -print -quit) ]]; then
        wall=$(echo "$(date +%s.%N) - $start" | bc)
        break
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    used=$(echo "scale=2; ($(cpu) - $before) / $ticks" | bc)
    echo "result 0 $wall $used $(( $(awk "/^VmHWM/ {print \$2}" /proc/$pid/status) / 1024 ))" >&3
    kill "$pid"; wait "$pid" || true
  ' _ "$client_bin" "$work/client.err"
}

median_range() {  # numbers on stdin -> "median [min, max]"
  sort -g | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
    printf "%.2f [%.2f, %.2f]", m, v[1], v[NR]}'
}

for size in "${sizes[@]}"; do
  for shape in colliding scattered; do
    start_service "$shape-$size" "photos=$size,guids=$shape"
  done
done
echo "services seeded: ${sizes[*]} photos, colliding and scattered ids"

kinds=()
[[ $which != client ]] && kinds+=(cli)
[[ $which != cli ]] && kinds+=(client)
: >"$work/runs"
for round in $(seq "$rounds"); do
  for size in "${sizes[@]}"; do
    for kind in "${kinds[@]}"; do
      order=(colliding scattered)
      ((round % 2 == 0)) && order=(scattered colliding)
      for shape in "${order[@]}"; do
        "${kind}_run" "$shape-$size" >"$work/run.out" || true
        read -r lines wall cpu peak < <(sed -n 's/^result //p' "$work/run.out" | tail -1)
        if ! [[ ${wall:-} =~ ^[0-9.]+$ ]]; then
          echo "round $round $kind $size $shape: failed, left out" >&2
          continue
        fi
        echo "round $round $kind $size $shape: $wall s wall, $cpu s cpu, peak $peak MiB, $lines lines"
        echo "$round $kind $size $shape $wall $cpu $peak" >>"$work/runs"
      done
    done
  done
done

echo
echo "case: wall s | cpu s | peak MiB, median [range] over $rounds rounds"
for size in "${sizes[@]}"; do
  for kind in "${kinds[@]}"; do
    for shape in colliding scattered; do
      pick() { awk -v k="$kind" -v n="$size" -v s="$shape" -v c="$1" \
        '$2 == k && $3 == n && $4 == s {print $c}' "$work/runs"; }
      echo "$kind $size $shape: $(pick 5 | median_range) | $(pick 6 | median_range) | $(pick 7 | median_range)"
    done
    for column in 5 6; do
      ratio=$(awk -v k="$kind" -v n="$size" -v c="$column" '
        $2 == k && $3 == n {v[$1 " " $4] = $c; r[$1] = 1}
        END {for (i in r) if (v[i " scattered"] > 0 && v[i " colliding"] > 0)
               print v[i " colliding"] / v[i " scattered"]}' \
        "$work/runs" | median_range)
      echo "$kind $size colliding / scattered ($([[ $column == 5 ]] && echo wall || echo cpu)): $ratio"
    done
  done
done
