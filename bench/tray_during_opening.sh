#!/usr/bin/env bash
# The tray's answer while My Lumivale opens over a load account of the test service
# (lumivale-service --seed-load photos=N), measured from outside as a user meets it: the client
# signed in (first slide shown) beside a tray (trayer on a virtual X server, no window manager,
# so the sign-in is typed as the other bench scripts type it); My Lumivale is opened from the
# window's toolbar, and DELAY seconds after that click the tray icon is right-clicked. The answer
# is the time from the right-click until a new window of the client (the menu) is mapped (goal:
# <= 700 ms); "settled" is the same before the opening, "look" what one look for the menu costs
# (the answer is known to within it). A tool for measuring by hand (bench/README.md), not a timed
# test.
#   bench/tray_during_opening.sh [build-dir]
# Environment: LUMIVALE_BENCH_SIZES (default "100000 200000"), LUMIVALE_BENCH_ROUNDS (default 5),
# LUMIVALE_BENCH_DELAY (default 0.3), LUMIVALE_BENCH_SHOT (a path prefix: the client log and a screenshot of each
# run's screen with the menu open).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/load_sign_in.sh
dir=${1:-build}
bench_setup "$dir" tray-opening
sizes=${LUMIVALE_BENCH_SIZES:-100000 200000}
rounds=${LUMIVALE_BENCH_ROUNDS:-5}
delay=${LUMIVALE_BENCH_DELAY:-0.3}

# One signed-in client of a load account of `photos`; appends the answer in ms to $out.
#   one_run PHOTOS OUT
one_run() {
  local photos=$1 out=$2
  (
    start_load_home tray-opening "$photos"
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
      client=$1 log=$2 out=$3 delay=$4
      source bench/load_sign_in.sh
      trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
        >/dev/null 2>&1 &
      sleep 1
      "$client" -debug >"$log" 2>&1 &
      pid=$!
      wid=$(timeout 120 xdotool search --sync --onlyvisible --name "^Lumivale$" | head -n1 || true)
      tray=$(timeout 30 xdotool search --sync --onlyvisible --class trayer | head -n1 || true)
      if [[ -z $wid || -z $tray ]]; then
        echo "the client or the tray did not start" >&2
        exit 0
      fi
      sleep 4
      read -r width _ < <(xdotool getwindowgeometry --shell "$wid" | sed -n "s/^WIDTH=//p")
      type_load_sign_in "$wid" "$width"
      xdotool key Return
      for _ in $(seq 1800); do
        sed -n "/AccountLogInSucceeded(12) \[Login: load@/,\$p" "$log" |
          grep -q "RecordStreamGet\(Succeeded\|Failed\)" && break
        grep -q "AccountLogInFailed" "$log" && break
        sleep 0.2
      done
      sleep 3
      eval "$(xdotool getwindowgeometry --shell "$tray")"
      tx=$((X + WIDTH / 2)) ty=$((Y + HEIGHT / 2))
      shown() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort; }
      # The menu answers a right-click: a window of the client is mapped that was not before.
      menu_after() {
        local before=$1 start now
        start=$(date +%s%N)
        xdotool mousemove "$tx" "$ty" click 3
        for _ in $(seq 3000); do
          if comm -13 <(echo "$before") <(shown) | grep -q .; then
            now=$(date +%s%N)
            echo $(((now - start) / 1000000))
            return
          fi
        done
        echo failed
      }
      if ! grep -q "AccountLogInSucceeded(12) \[Login: load@" "$log"; then
        echo "failed failed" >>"$out"
        kill "$pid"
        exit 0
      fi
      before=$(shown)
      settled=$(menu_after "$before")
      xdotool key Escape
      sleep 1
      # "My Lumivale" in the toolbar, shown while the pointer is over it.
      xdotool mousemove --window "$wid" 378 30
      sleep 1
      xdotool mousemove --window "$wid" 378 24
      sleep 1.5
      xdotool click 1
      sleep "$delay"
      before=$(shown)
      answer=$(menu_after "$before")
      # What one look for the menu costs: the answer is known to within it.
      start=$(date +%s%N)
      shown >/dev/null
      look=$((($(date +%s%N) - start) / 1000000))
      echo "$answer $settled $look" >>"$out"
      [[ -n ${LUMIVALE_BENCH_SHOT:-} ]] && import -window root "$LUMIVALE_BENCH_SHOT-$(basename "$out").png"
      xdotool key Escape
      [[ -n ${LUMIVALE_BENCH_SHOT:-} ]] && cp "$log" "$LUMIVALE_BENCH_SHOT-$(basename "$out").log"
      kill "$pid"
      wait "$pid" || true
    ' _ "$client_bin" "$work/client.log" "$out" "$delay"
  )
}

summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "none"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%d [%d, %d] (n=%d)\n", m, v[1], v[NR], NR }'
}

for ((round = 1; round <= rounds; round++)); do
  for photos in $(printf '%s\n' $sizes | shuf); do
    one_run "$photos" "$results/$photos"
    echo "round $round, $photos photos: answer during the opening, settled, one look (ms):" \
      "$(tail -n1 "$results/$photos" 2>/dev/null || echo failed)"
  done
done
for photos in $sizes; do
  [[ -f $results/$photos ]] || { echo "$photos photos: no run succeeded"; continue; }
  echo "$photos photos: tray answered during the opening in" \
    "$(awk '$1 != "failed" {print $1}' "$results/$photos" | summary) ms;" \
    "settled $(awk '$2 != "failed" {print $2}' "$results/$photos" | summary) ms"
done
