#!/usr/bin/env bash
# Peak memory of one sign-in against a load account of the test service (tools/service/load.h):
# the command-line client's listing (`lumivale-cli photos`, peak resident size from
# /usr/bin/time) and the client's sign-in through its sign-in view under a virtual X server (its
# peak resident size, VmHWM, 20 seconds after it signed in or once a failed sign-in stopped growing
# for 2 minutes, or LUMIVALE_IDLE_SECONDS), with a screenshot of what
# the client shows then. A tool for measuring by hand, not a timed test.
#   bench/signin_memory.sh SHAPE [build-dir] [cli|client|both]
#   SHAPE: photos=N,id=L,text=B,friends=F,friend-photos=P (see lumivale-service --seed-load)
# Example: bench/signin_memory.sh photos=100000            (100,000 real photos)
#          bench/signin_memory.sh photos=33,text=1000000   (33 photos with 1 MB texts)
set -euo pipefail
cd "$(dirname "$0")/.."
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

if [[ $which != client ]]; then
  set +e
  LUMIVALE_PASSWORD=load /usr/bin/time -v "${LUMIVALE_CLI_BIN:-$dir/tools/cli/lumivale-cli}" --user load@lumivale.test \
    photos >"$work/cli.out" 2>"$work/cli.err"
  status=$?
  set -e
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/cli.err")
  echo "cli: exit $status, $(grep -c '^' "$work/cli.out") lines, peak $((peak / 1024)) MiB"
  grep -v -E '^\s|Command being timed' "$work/cli.err" | head -3 || true
fi

if [[ $which != cli ]]; then
  shots=$(realpath "$dir")
  client_bin=${LUMIVALE_CLIENT_BIN:-$dir/client/lumivale-client}
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" 2>"$3" & pid=$!
    wid=$(xdotool search --sync --onlyvisible --name "^Lumivale$" | head -n1)
    sleep 4
    read -r width _ < <(xdotool getwindowgeometry --shell "$wid" | sed -n "s/^WIDTH=//p")
    xdotool mousemove --window "$wid" $((width - 30)) 24
    sleep 1
    xdotool click 1
    sleep 2
    xdotool type --delay 20 load@lumivale.test
    xdotool key Tab
    xdotool type --delay 20 load
    sleep 1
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
