#!/usr/bin/env bash
# Peak memory of one sign-in against a load account of the test service (tools/service/load.h):
# the command-line client's listing (`lumivale-cli photos`, peak resident size from
# /usr/bin/time) and the client's sign-in through its sign-in view under a virtual X server (its
# peak resident size, VmHWM, 20 seconds after it signed in or once a failed sign-in stopped growing
# for 2 minutes, or LUMIVALE_IDLE_SECONDS), with a screenshot of what
# the client shows then; then the screensaver (`saver -window`) with the account the client
# remembered, over the store the client filled (its peak once it has not grown for 60 seconds,
# LUMIVALE_SAVER_IDLE_SECONDS); and the floor: `bench_photos --child=floor` (libcurl and Expat
# alone, no project code) reading the same photo lists (the account's and each friend's, with
# their descriptions) and keeping them all, its peak from /usr/bin/time. A tool for measuring by
# hand, not a timed test.
#   bench/signin_memory.sh SHAPE [build-dir] [cli|client|saver|floor|jobs|session|both|all]
#   (both: cli and client; all: cli, client, saver and floor; saver runs the client first; jobs:
#   the sign-in alone through the job queue, `bench_photos --child=signin`, no window; session:
#   the client signed in and kept running LUMIVALE_SESSION_SECONDS (600) with its polls, its peak
#   at the sign-in's end and at the session's, then the client started again on the same home,
#   where the remembered account signs in by itself (its peak 60 seconds after that sign-in), then
#   the screensaver on that home)
#   LUMIVALE_DISPLAY_FROM: the first virtual display number tried (99), apart for runs side by side
#   LUMIVALE_WITH_FILES=N (session): before the client's second start, a JPEG is put in the
#   store's `original/` and `thumb/` under the stored-file names of N photos the store lists and
#   of N/10 names no photo has (orphans), all dated two hours back; after the second start and
#   after the screensaver, how many of each are left (the orphans are to go, the named to stay)
#   SHAPE: photos=N,id=L,text=B,friends=F,friend-photos=P (see lumivale-service --seed-load)
# Example: bench/signin_memory.sh photos=100000            (100,000 real photos)
#          bench/signin_memory.sh photos=33,text=1000000   (33 photos with 1 MB texts)
set -euo pipefail
cd "$(dirname "$0")/.."
# The sign-in typed into the client; the script its run starts (bash -c, under xvfb-run, whose
# shell drops exported functions) sources it again.
source bench/load_sign_in.sh
shape=${1:?usage: bench/signin_memory.sh SHAPE [build-dir] [cli|client|both]}
dir=${2:-build}
which=${3:-both}
service_bin=$dir/tools/service/lumivale-service
source scripts/demo-service.sh
start_demo_service "$service_bin" lumivale-signin-memory --seed-load "$shape"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if [[ $which == cli || $which == both || $which == all ]]; then
  set +e
  LUMIVALE_PASSWORD=load /usr/bin/time -v "${LUMIVALE_CLI_BIN:-$dir/tools/cli/lumivale-cli}" --user load@lumivale.test \
    photos >"$work/cli.out" 2>"$work/cli.err"
  status=$?
  set -e
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/cli.err")
  echo "cli: exit $status, $(grep -c '^' "$work/cli.out") lines, peak $((peak / 1024)) MiB"
  grep -v -E '^\s|Command being timed' "$work/cli.err" | head -3 || true
fi

if [[ $which == client || $which == saver || $which == both || $which == all ]]; then
  shots=$(realpath "$dir")
  client_bin=${LUMIVALE_CLIENT_BIN:-$dir/client/lumivale-client}
  QT_QPA_PLATFORM=xcb xvfb-run -a -n "${LUMIVALE_DISPLAY_FROM:-99}" -s "-screen 0 1280x800x24" bash -c '
    source bench/load_sign_in.sh
    "$1" 2>"$3" & pid=$!
    wid=$(xdotool search --sync --onlyvisible --name "^Lumivale$" | head -n1)
    sleep 4
    read -r width _ < <(xdotool getwindowgeometry --shell "$wid" | sed -n "s/^WIDTH=//p")
    type_load_sign_in "$wid" "$width"
    xdotool key Return
    # Done 20 seconds after the settings file of the account is written (the sign-in succeeded), or
    # once the peak has not grown for 2 minutes (it failed); at most 20 minutes.
    hwm() { awk "/^VmHWM/ {print \$2}" /proc/$pid/status; }
    last=0; still=0; after=-1
    for _ in $(seq 1200); do
      sleep 1
      now=$(hwm)
      if [[ $now -eq $last ]]; then still=$((still + 1)); else still=0; fi
      last=$now
      if [[ $after -lt 0 ]] && [[ -n $(find "$HOME" -type f -name "load@lumivale.test*" \
            ! -name "*.db*" -print -quit) ]]; then
        after=0
        echo "client: signed in"
      fi
      [[ $after -ge 0 ]] && after=$((after + 1))
      [[ $after -ge 20 || $still -ge ${LUMIVALE_IDLE_SECONDS:-120} ]] && break
    done
    echo "client: peak $(( $(awk "/^VmHWM/ {print \$2}" /proc/$pid/status) / 1024 )) MiB"
    import -window root "$2/signin-memory.png"
    kill "$pid"; wait "$pid" || true
  ' _ "$client_bin" "$shots" "$work/client.err"
  tail -5 "$work/client.err"
  echo "screenshot: $shots/signin-memory.png"
  du -sh "$HOME" 2>/dev/null | sed 's/^/store: /'
fi

# The account's storage folder: the one whose metadata/ holds its cache database.
store_folder() {
  local db
  db=$(find "$HOME" -path "*/metadata/load@lumivale.test.db" -print -quit)
  [[ -n $db ]] || return 1
  dirname "$(dirname "$db")"
}

# Puts a JPEG under the stored-file names (logic/model/path_rules.h: the guid's last part, the
# original name's extension when it is ".jpg" in any case, else ".jpg") of $1 photos the store
# lists, taken at random, and under $1/10 names no photo has; the lists of each kind are kept in
# $work to count them later.
plant_photo_files() {
  local count=$1 store db guid name base extension
  store=$(store_folder) || { echo "files: no store found"; return; }
  db=$store/metadata/load@lumivale.test.db
  mkdir -p "$store/original" "$store/thumb"
  convert -size 640x480 plasma:fractal -quality 85 "$work/photo.jpg"
  : >"$work/named.txt"
  sqlite3 -separator $'\t' "$db" "SELECT r.record_guid, a.record_attribute_value FROM \
      user_records r LEFT JOIN user_record_attributes a ON a.record_id = r.record_id AND \
      a.record_attribute_name_id = (SELECT record_attribute_name_id FROM record_attribute_names \
      WHERE record_attribute_name = 'original.name') ORDER BY random() LIMIT $count" |
    while IFS=$'\t' read -r guid name; do
      base=${guid##*/}
      [[ $base =~ ^[A-Za-z0-9_.-]+$ && $base != . && $base != .. ]] || continue
      extension=.${name##*.}
      [[ $name == *.* && ${extension,,} == .jpg ]] || extension=.jpg
      echo "$base$extension" >>"$work/named.txt"
    done
  seq -f "orphan-%06g.jpg" $((count / 10)) >"$work/orphans.txt"
  for folder in original thumb; do
    while read -r name; do
      cp "$work/photo.jpg" "$store/$folder/$name"
      touch -d "2 hours ago" "$store/$folder/$name"
    done < <(cat "$work/named.txt" "$work/orphans.txt")
  done
  echo "files: $(wc -l <"$work/named.txt") named and $(wc -l <"$work/orphans.txt") orphans put in \
each of original/ and thumb/ ($(find "$store/original" -type f | wc -l) files in original/ now)"
}

# How many of the planted files are left, of each kind, in original/ and thumb/.
count_photo_files() {
  local store kind folder left
  store=$(store_folder) || return
  for kind in named orphans; do
    for folder in original thumb; do
      left=0
      while read -r name; do
        if [[ -f $store/$folder/$name ]]; then left=$((left + 1)); fi
      done <"$work/$kind.txt"
      echo "files $1: $kind in $folder/ $left of $(wc -l <"$work/$kind.txt")"
    done
  done
}

if [[ $which == session ]]; then
  client_bin=${LUMIVALE_CLIENT_BIN:-$dir/client/lumivale-client}
  # The first start signs in through the Sign-In view; the second is left to sign the remembered
  # account in by itself. Each waits for the settings file written by its sign-in, then watches
  # the peak for its seconds.
  run_client() {
    QT_QPA_PLATFORM=xcb xvfb-run -a -n "${LUMIVALE_DISPLAY_FROM:-99}" -s "-screen 0 1280x800x24" bash -c '
      source bench/load_sign_in.sh
      stamp=$(mktemp); sleep 1
      "$1" 2>>"$2" & pid=$!
      wid=$(xdotool search --sync --onlyvisible --name "^Lumivale$" | head -n1)
      if [[ $3 == first ]]; then
        sleep 4
        read -r width _ < <(xdotool getwindowgeometry --shell "$wid" | sed -n "s/^WIDTH=//p")
        type_load_sign_in "$wid" "$width"
        xdotool key Return
      fi
      hwm() { awk "/^VmHWM/ {print \$2}" /proc/$pid/status; }
      after=-1
      for _ in $(seq $((1200 + $4))); do
        sleep 1
        kill -0 "$pid" 2>/dev/null || { echo "client ($3 start): ended"; break; }
        if [[ $after -lt 0 ]] && [[ -n $(find "$HOME" -type f -name "load@lumivale.test*" \
              ! -name "*.db*" -newer "$stamp" -print -quit) ]]; then
          after=0
          echo "client ($3 start): signed in"
        fi
        [[ $after -ge 0 ]] && after=$((after + 1))
        [[ $after -eq 20 ]] && echo "client ($3 start): peak $(( $(hwm) / 1024 )) MiB at the sign-in'"'"'s end"
        [[ $after -ge $4 ]] && break
      done
      echo "client ($3 start): peak $(( $(hwm) / 1024 )) MiB after $4 s"
      kill "$pid"; wait "$pid" || true
      rm -f "$stamp"
    ' _ "$client_bin" "$work/client.err" "$1" "$2"
  }
  run_client first "${LUMIVALE_SESSION_SECONDS:-600}"
  if [[ ${LUMIVALE_WITH_FILES:-0} -gt 0 ]]; then
    plant_photo_files "$LUMIVALE_WITH_FILES"
  fi
  run_client again 60
  if [[ ${LUMIVALE_WITH_FILES:-0} -gt 0 ]]; then
    count_photo_files "after the second start"
  fi
  { grep -E "left out|could not be read" "$work/client.err" || true; } | sed "s/^/log: /" | sort | uniq -c | head -10
  which=saver
fi

if [[ $which == saver || $which == all ]]; then
  saver_bin=${LUMIVALE_SAVER_BIN:-$dir/saver/saver}
  QT_QPA_PLATFORM=xcb xvfb-run -a -n "${LUMIVALE_DISPLAY_FROM:-99}" -s "-screen 0 1280x800x24" bash -c '
    "$1" -window 2>"$2" & pid=$!
    hwm() { awk "/^VmHWM/ {print \$2}" /proc/$pid/status; }
    # Done once the peak has not grown for 60 seconds (the sign-in over); at most 20 minutes.
    last=0; still=0
    for _ in $(seq 1200); do
      sleep 1
      kill -0 "$pid" 2>/dev/null || break
      now=$(hwm)
      if [[ $now -eq $last ]]; then still=$((still + 1)); else still=0; fi
      last=$now
      [[ $still -ge ${LUMIVALE_SAVER_IDLE_SECONDS:-60} ]] && break
    done
    echo "saver: peak $(( last / 1024 )) MiB"
    kill "$pid"; wait "$pid" || true
  ' _ "$saver_bin" "$work/saver.err"
  tail -3 "$work/saver.err"
  if [[ ${LUMIVALE_WITH_FILES:-0} -gt 0 ]]; then
    count_photo_files "after the screensaver"
  fi
fi

if [[ $which == jobs ]]; then
  # The sign-in alone, through the job queue as the programs run it (bench/signin_run.h), in a
  # home of its own: no window, no slideshow.
  mkdir -p "$work/jobs"
  HOME=$work/jobs XDG_CONFIG_HOME=$work/jobs/.config XDG_DATA_HOME=$work/jobs/.local/share \
    LUMIVALE_PASSWORD=load /usr/bin/time -v \
    "${LUMIVALE_BENCH_PHOTOS_BIN:-$dir/bench/bench_photos}" --child=signin --uid=load@lumivale.test \
    >"$work/jobs.out" 2>"$work/jobs.err" || { tail -5 "$work/jobs.err"; }
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/jobs.err")
  echo "jobs: peak $((peak / 1024)) MiB, $(cat "$work/jobs/figure.txt" 2>/dev/null) ms"
fi

if [[ $which == floor || $which == all ]]; then
  # The owners of the shape's lists: the account and its friends (tools/service/load.cpp).
  friends=$(sed -n 's/.*friends=\([0-9]*\).*/\1/p' <<<"$shape")
  uids=load@lumivale.test
  for ((i = 1; i <= ${friends:-0}; i++)); do uids+=",friend-$i@lumivale.test"; done
  LUMIVALE_PASSWORD=load /usr/bin/time -v \
    "${LUMIVALE_BENCH_PHOTOS_BIN:-$dir/bench/bench_photos}" --child=floor --uid="$uids" \
    >"$work/floor.out" 2>"$work/floor.err" || { cat "$work/floor.err"; exit 1; }
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/floor.err")
  echo "floor: peak $((peak / 1024)) MiB"
fi
