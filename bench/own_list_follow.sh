#!/usr/bin/env bash
# A photo deleted and another added elsewhere within one poll, as a user meets it: the client
# signed in to a load account of the test service (lumivale-service --seed-load SHAPE) under a
# virtual X server and open on My Photos; right after a poll, `lumivale-cli` deletes the account's
# first photo and uploads one, which leaves the service's count as it was. Told: how long after
# the deletion the client's own-list read began and how long it took, when the views were told of
# both photos (RecordsGone, RecordsAdded: My Photos listens to them), the interface thread's
# processor time from that read's start to 5 s after its end, the client's peak resident size
# before and after, and whether the account's rows in the store then equal the service's list. A
# tool for measuring by hand (bench/README.md, "The own list followed"), not a timed test; it takes
# up to 10 minutes after the sign-in.
#   bench/own_list_follow.sh [build-dir] [SHAPE]     (SHAPE: photos=200000 by default)
# Environment: LUMIVALE_DISPLAY_FROM (the virtual display number tried first, 99),
# LUMIVALE_BENCH_SHOT (a folder: the client log and screenshots before and after are kept there).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/load_sign_in.sh
dir=${1:-build}
shape=${2:-photos=200000}
bench_setup "$dir" own-list-follow
cli_bin=$(realpath "$dir/tools/cli/lumivale-cli")
out=${LUMIVALE_BENCH_SHOT:-$results}
mkdir -p "$out"
convert -size 800x600 plasma:fractal "$out/new.jpg"
(
  source scripts/demo-service.sh
  start_demo_service "$service_bin" own-list-follow --seed-load "$shape" >/dev/null
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
  export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export LUMIVALE_PASSWORD=load
  QT_QPA_PLATFORM=xcb xvfb-run -a -n "${LUMIVALE_DISPLAY_FROM:-99}" -s "-screen 0 1280x800x24" bash -c '
    client=$1 cli=$2 out=$3
    log=$out/client.log
    source bench/load_sign_in.sh
    stamp() { date +%s.%N | cut -c1-14; }
    since() { echo "${2:-0} - ${1:-0}" | bc; }
    "$client" -debug >"$log" 2>&1 &
    pid=$!
    wid=$(timeout 120 xdotool search --sync --onlyvisible --name "^Lumivale$" | head -n1)
    sleep 4
    read -r width _ < <(xdotool getwindowgeometry --shell "$wid" | sed -n "s/^WIDTH=//p")
    type_load_sign_in "$wid" "$width"
    xdotool key Return
    for _ in $(seq 6000); do
      grep -q "AccountLogInSucceeded(12) \[Login: load@" "$log" && break
      grep -q "AccountLogInFailed" "$log" && { echo "the sign-in failed"; kill "$pid"; exit 1; }
      sleep 0.2
    done
    echo "signed in"
    sleep 5
    # "My Lumivale" in the toolbar, shown while the pointer is over it; it opens on My Photos.
    xdotool mousemove --window "$wid" 378 30; sleep 1
    xdotool mousemove --window "$wid" 378 24; sleep 1.5
    xdotool click 1
    sleep 20
    import -window root "$out/before.png"
    "$cli" --user load@lumivale.test photos >"$out/photos-before.txt"
    first=$(sed -n "2p" "$out/photos-before.txt" | awk "{print \$1}")
    # Right after a poll, so that the deletion and the upload fall within one poll.
    polls=$(grep -c "EventGetNewSucceeded" "$log" || true)
    until [[ $(grep -c "EventGetNewSucceeded" "$log" || true) -gt $polls ]]; do sleep 0.5; done
    t0=$(stamp)
    "$cli" --user load@lumivale.test delete "$first"
    "$cli" --user load@lumivale.test upload "$out/new.jpg" "Added elsewhere"
    echo "deleted and uploaded in $(since "$t0" "$(stamp)") s"
    lines=$(wc -l <"$log")
    cpu() { awk "{print \$14 + \$15}" /proc/$pid/task/$pid/stat; }
    hwm() { awk "/^VmHWM/ {print \$2}" /proc/$pid/status; }
    echo "client peak before: $(( $(hwm) / 1024 )) MiB"
    gone= added= began= ended= cpu0=0
    for _ in $(seq 6000); do
      sleep 0.2
      tail -n +$((lines + 1)) "$log" >"$out/after.log"
      if [[ -z $began ]] && grep -q "was not read whole\|its list is read again" "$out/after.log"; then
        began=$(stamp); cpu0=$(cpu)
      fi
      [[ -z $gone ]] && grep -q "RecordsGone(106) \[Account: load@" "$out/after.log" && gone=$(stamp)
      [[ -z $added ]] && grep -q "RecordsAdded(107) \[Account: load@" "$out/after.log" && added=$(stamp)
      [[ -z $ended ]] && grep -q "RecordRefreshSucceeded(58) \[Account: load@" "$out/after.log" &&
        ended=$(stamp)
      [[ -n $gone && -n $added && -n $ended ]] && break
    done
    echo "own list read began $(since "$t0" "$began") s after the deletion and took $(since "$began" "$ended") s"
    echo "told gone after $(since "$t0" "$gone") s, added after $(since "$t0" "$added") s"
    sleep 5
    echo "interface thread: $(( ($(cpu) - cpu0) * 10 )) ms from the read start to 5 s after its end"
    echo "client peak after: $(( $(hwm) / 1024 )) MiB"
    import -window root "$out/after.png"
    "$cli" --user load@lumivale.test photos >"$out/photos-after.txt"
    kill "$pid"; wait "$pid" || true
    db=$(find "$HOME" -name "load@lumivale.test.db" | head -n1)
    sqlite3 "$db" "SELECT record_guid FROM user_records JOIN users ON record_user_id = user_id
                   WHERE user_uid = '"'"'load@lumivale.test'"'"'" | sort >"$out/store.txt"
    awk "NR > 1 {print \$1}" "$out/photos-after.txt" | sort >"$out/service.txt"
    echo "store: $(wc -l <"$out/store.txt") rows of the account, the service lists" \
      "$(wc -l <"$out/service.txt"); $(comm -3 "$out/store.txt" "$out/service.txt" | wc -l) differ"
  ' _ "$client_bin" "$cli_bin" "$out"
)
