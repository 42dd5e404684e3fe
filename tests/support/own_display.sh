#!/usr/bin/env bash
# Runs a test program on a virtual X server of its own, so that the keyboard focus and the
# places of its windows belong to it alone, whatever other suites do on the shared display.
# The server picks a free display number itself (-displayfd) and ends with the program; the
# program's exit code is this script's.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumivale-display.XXXXXX") || exit 1
mkfifo "$dir/number" || exit 1
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/number" 2>"$dir/server.log" &
server=$!
finish() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM INT
number=""
read -r number <"$dir/number"
if [ -z "$number" ]; then
  echo "own_display.sh: the virtual X server did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
