#!/usr/bin/env bash
# Runs a test program on a virtual X server of its own, so that the keyboard focus and the
# places of its windows belong to it alone, whatever other suites do on the shared display.
# The server picks a free display number itself (-displayfd) and ends with the program; the
# program's exit code is this script's.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/lumivale-display.XXXXXX") || exit 1
mkfifo "$dir/number" || exit 1
# The server, and whatever it starts, hold none of the caller's streams: a test runner that reads
# them until they close is never held by a server still ending.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/number" \
  </dev/null >"$dir/server.log" 2>&1 &
server=$!
finish() {
  kill "$server" 2>/dev/null
  # A server that has not ended 10 s after the TERM is killed.
  for _ in $(seq 100); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server" 2>/dev/null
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
