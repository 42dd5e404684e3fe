#!/usr/bin/env bash
# The client Lumivale against the local test service, signed in to its demo account. Builds
# nothing: run scripts/build.sh first. Usage: scripts/client-demo.sh [build-dir]   (default: build)
# With a display (DISPLAY or WAYLAND_DISPLAY) the client runs until it is ended from its tray
# menu ("Exit"), or by closing its window when the desktop has no tray. Without one it runs for a
# few seconds under a virtual X server and leaves a screenshot in the build folder.
# The demo keeps its settings, photos and instance lock in a private folder, never in yours.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
service_bin=$dir/tools/service/lumivale-service
client_bin=$dir/client/Lumivale
remember_bin=$dir/client/lumivale-remember-account
for bin in "$service_bin" "$client_bin" "$remember_bin"; do
  if [[ ! -x $bin ]]; then
    echo "client-demo: $bin is missing; build first: scripts/build.sh $dir" >&2
    exit 1
  fi
done

source scripts/demo-service.sh
start_demo_service "$service_bin" lumivale-client-demo

# A private home for the demo: settings store, account files, photos and the instance lock.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
LUMIVALE_PASSWORD=demo "$remember_bin" demo@lumivale.test

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  echo "Starting Lumivale as demo@lumivale.test (end it with \"Exit\" in its tray menu)."
  "$client_bin" || true
  exit 0
fi

shot=$(realpath "$dir")/lumivale-screenshot.png
echo "No display: running Lumivale under a virtual X server for a few seconds."
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep "${LUMIVALE_DEMO_SECONDS:-15}"
  import -window root "$2"
  kill "$pid"; wait "$pid" || true
' _ "$client_bin" "$shot"
echo "Screenshot of the client: $shot"
