#!/usr/bin/env bash
# The client at a heavy user's size, measured from outside against load accounts of the test
# service (lumivale-service --seed-load photos=N): the time from the sign-in to the first slide,
# and an idle signed-in client's memory and network traffic over time. A tool for measuring by
# hand (bench/README.md), not a timed test.
#   bench/first_slide.sh [build-dir] [first|idle|both]
# Environment: LUMIVALE_BENCH_SIZES (default "10000 100000 200000"), LUMIVALE_BENCH_ROUNDS
# (default 5), LUMIVALE_BENCH_IDLE_SIZES (default "10000 100000"), LUMIVALE_BENCH_IDLE_SECONDS
# (default 600), LUMIVALE_BENCH_IDLE_ROUNDS (default 1), LUMIVALE_CLIENT_BIN (another build's
# lumivale-client to measure).
#
# first: each round signs in once at every size, the sizes in a new random order each round (so a
# busy moment of the machine falls on no one size), each run a new service, home and client. The
# client is started with -debug and every log line is stamped as it comes; the sign-in is
# `AccountLogInSucceeded` of the load account, the first slide the first outcome of a photo the
# slideshow asked for after it (`RecordStreamGetSucceeded`, or `RecordStreamGetFailed`: the load
# account holds the bytes of its first 50 photos only, so most slides are the fallback sign; both
# are drawn as the slide). Prints every run, then per size the median and the range of the time
# from the sign-in to the first slide (goal: <= 2 s), and of the sign-in itself (from the Return
# in the Sign-In view) for scale.
#
# idle: per size, the client signed in and left alone; from 60 s after its sign-in (the first
# notification poll and slides are past) it is read every 10 s for IDLE_SECONDS: its resident
# memory and the bytes that crossed the loopback device (as /proc/net/dev, which is the
# reader's own network's, counts them). The run is in a network namespace of
# its own (unshare -n), so the loopback carries only the client's and its service's traffic.
# Prints the resident memory's growth over the window and its range (goal: within 50 MB over
# 600 s at 100,000 photos) and the traffic per minute (goal: the same at every size: a poll,
# never a listing).
set -euo pipefail
cd "$(dirname "$0")/.."
# The sign-in typed into the client; the script its run starts (bash -c, under xvfb-run, whose
# shell drops exported functions) sources it again.
source bench/load_sign_in.sh
dir=${1:-build}
which=${2:-both}
bench_setup "$dir" first-slide
sizes=${LUMIVALE_BENCH_SIZES:-10000 100000 200000}
rounds=${LUMIVALE_BENCH_ROUNDS:-5}
idle_sizes=${LUMIVALE_BENCH_IDLE_SIZES:-10000 100000}
idle_seconds=${LUMIVALE_BENCH_IDLE_SECONDS:-600}
idle_rounds=${LUMIVALE_BENCH_IDLE_ROUNDS:-1}

# One client signed in to a load account of `photos`; writes the stamped log to $log, and, with
# idle_for > 0, the idle samples ("seconds rss_kb lo_bytes") to $samples.
#   one_run PHOTOS LOG SAMPLES IDLE_FOR
one_run() {
  local photos=$1 log=$2 samples=$3 idle_for=$4
  (
    start_load_home first-slide "$photos"
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
      client=$1 log=$2 samples=$3 idle_for=$4
      source bench/load_sign_in.sh
      "$client" -debug 2>&1 |
        perl -MTime::HiRes=time -ne "BEGIN { \$| = 1 } printf \"%.3f %s\", time, \$_" >"$log" &
      pid=
      for _ in $(seq 100); do
        pid=$(pgrep -n -f -x "$client -debug" || true)
        [[ -n $pid ]] && break
        sleep 0.1
      done
      wid=$(timeout 120 xdotool search --sync --onlyvisible --name "^Lumivale$" | head -n1 || true)
      if [[ -z $pid || -z $wid ]]; then
        echo "the client did not start" >>"$log"
        exit 0
      fi
      sleep 4
      read -r width _ < <(xdotool getwindowgeometry --shell "$wid" | sed -n "s/^WIDTH=//p")
      type_load_sign_in "$wid" "$width"
      # Beside the log, which its writer holds open at its own offset.
      date +%s.%N >"$log.return"
      xdotool key Return
      signed_in() { grep -q "AccountLogInSucceeded(12) \[Login: load@" "$log"; }
      first_slide() {
        sed -n "/AccountLogInSucceeded(12) \[Login: load@/,\$p" "$log" |
          grep -q "RecordStreamGet\(Succeeded\|Failed\)"
      }
      for _ in $(seq 1800); do
        first_slide && break
        grep -q "AccountLogInFailed" "$log" && break
        sleep 0.2
      done
      if ((idle_for > 0)) && signed_in; then
        sleep 60
        for ((t = 0; t <= idle_for; t += 10)); do
          printf "%d %s %s\n" "$t" "$(awk "/^VmRSS/ {print \$2}" /proc/$pid/status)" \
            "$(awk "/^ *lo:/ {sub(/^ *lo:/, \"\"); print \$1}" /proc/net/dev)" >>"$samples"
          ((t < idle_for)) && sleep 10
        done
      fi
      kill "$pid"
      wait || true
    ' _ "$client_bin" "$log" "$samples" "$idle_for"
  )
}

# Seconds between the Return and the sign-in, and between the sign-in and the first slide.
first_figures() {
  awk -v ret="$(cat "$1.return" 2>/dev/null || echo 0)" '
    /AccountLogInSucceeded\(12\) \[Login: load@/ && !signed { signed = $1 }
    signed && !slide && /RecordStreamGet(Succeeded|Failed)/ { slide = $1 }
    END {
      if (!signed || !slide) { print "failed"; exit }
      printf "%.2f %.2f\n", signed - ret, slide - signed
    }' "$1"
}

# "median [min, max]" of the numbers on standard input.
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "none"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f [%.2f, %.2f] (n=%d)\n", m, v[1], v[NR], NR }'
}

if [[ $which != idle ]]; then
  for ((round = 1; round <= rounds; round++)); do
    for photos in $(printf '%s\n' $sizes | shuf); do
      log=$results/first-$photos-$round.log
      one_run "$photos" "$log" /dev/null 0
      figures=$(first_figures "$log")
      echo "round $round, $photos photos: sign-in, first slide after it (s): $figures"
      [[ $figures != failed ]] && echo "$figures" >>"$results/first-$photos"
    done
  done
  for photos in $sizes; do
    [[ -f $results/first-$photos ]] || { echo "$photos photos: no run succeeded"; continue; }
    echo "$photos photos: first slide after the sign-in $(awk '{print $2}' "$results/first-$photos" | summary) s;" \
      "sign-in $(awk '{print $1}' "$results/first-$photos" | summary) s"
  done
fi

if [[ $which != first ]]; then
  for ((round = 1; round <= idle_rounds; round++)); do
    for photos in $(printf '%s\n' $idle_sizes | shuf); do
      samples=$results/idle-$photos-$round.samples
      : >"$samples"
      # A network namespace of its own: the loopback counts this run's traffic alone.
      unshare -n bash -c 'ip link set lo up && "$@"' _ \
        bash -c "$(declare -f one_run); service_bin=$service_bin client_bin=$client_bin; one_run \"\$@\"" \
        _ "$photos" "$results/idle-$photos-$round.log" "$samples" "$idle_seconds"
      if [[ ! -s $samples ]]; then
        echo "idle, $photos photos: the sign-in did not succeed"
        continue
      fi
      awk '$1 % 60 == 0 { printf "  %4d s: %.1f MB, %.1f KB over the loopback\n", $1, $2 / 1024, $3 / 1024 }' "$samples"
      awk -v photos="$photos" '
        NR == 1 { t0 = $1; r0 = $2; b0 = $3; lo = $2; hi = $2 }
        { t = $1; r = $2; b = $3; if ($2 < lo) lo = $2; if ($2 > hi) hi = $2 }
        END {
          printf "idle, %d photos, %d s: resident %.1f -> %.1f MB (growth %+.1f MB, range %.1f MB), traffic %.1f KB a minute\n",
            photos, t - t0, r0 / 1024, r / 1024, (r - r0) / 1024, (hi - lo) / 1024,
            (b - b0) / 1024 / ((t - t0) / 60)
        }' "$samples"
    done
  done
fi
