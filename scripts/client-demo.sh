#!/usr/bin/env bash
# The client Lumivale against the local test service, started as a first-time user: nobody is
# remembered, so it opens with the guest account's slideshow; "Sign-In" or "Join Now" in its
# toolbar lead on (the demo account is demo@lumivale.test, password "demo"). Builds nothing: run
# scripts/build.sh first. Usage: scripts/client-demo.sh [build-dir]   (default: build)
# With a display (DISPLAY or WAYLAND_DISPLAY) the client runs until it is ended from its tray
# menu ("Exit"), or by closing its window when the desktop has no tray. Without one it runs under
# a virtual X server, signs in to the demo account through its sign-in view (clicked and typed
# with xdotool) and leaves two screenshots in the build folder: the sign-in view over the
# guest's slideshow and the demo account's slideshow.
# The demo keeps its settings, photos and instance lock in a private folder, never in yours.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
service_bin=$dir/tools/service/lumivale-service
client_bin=$dir/client/Lumivale
for bin in "$service_bin" "$client_bin"; do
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

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  echo "Starting Lumivale as a first-time user; the demo account is demo@lumivale.test," \
    "password \"demo\" (end it with \"Exit\" in its tray menu)."
  "$client_bin" || true
  exit 0
fi

shots=$(realpath "$dir")
echo "No display: running Lumivale under a virtual X server, signing in through its sign-in view."
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  wid=$(xdotool search --sync --onlyvisible --name "^Lumivale$" | head -n1)
  sleep "${LUMIVALE_DEMO_SECONDS:-8}"  # the guest account'"'"'s slideshow
  # "Sign-In" at the right end of the toolbar; the sign-in view opens with the focus in its
  # address box.
  read -r width _ < <(xdotool getwindowgeometry --shell "$wid" | sed -n "s/^WIDTH=//p")
  xdotool mousemove --window "$wid" $((width - 30)) 24
  sleep 1  # the button lights up under the pointer before it takes a click
  xdotool click 1
  sleep 2
  xdotool type --delay 30 demo@lumivale.test
  xdotool key Tab
  xdotool type --delay 30 demo
  sleep 1  # "Sign In" fades into its enabled look once both boxes are filled
  import -window root "$2/lumivale-signin.png"
  xdotool key Return
  sleep "${LUMIVALE_DEMO_SECONDS:-8}"
  import -window root "$2/lumivale-screenshot.png"
  kill "$pid"; wait "$pid" || true
' _ "$client_bin" "$shots"
echo "Screenshots of the client: $shots/lumivale-signin.png, $shots/lumivale-screenshot.png"
