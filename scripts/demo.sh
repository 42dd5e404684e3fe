#!/usr/bin/env bash
# A short session with lumivale-cli against the local test service and its demo account.
# Builds nothing: run scripts/build.sh first. Usage: scripts/demo.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
service_bin=$dir/tools/service/lumivale-service
cli_bin=$dir/tools/cli/lumivale-cli
for bin in "$service_bin" "$cli_bin"; do
  if [[ ! -x $bin ]]; then
    echo "demo: $bin is missing; build first: scripts/build.sh $dir" >&2
    exit 1
  fi
done

source scripts/demo-service.sh
start_demo_service "$service_bin" lumivale-demo

user=demo@lumivale.test
export LUMIVALE_PASSWORD=demo
# The upload keeps its trace in the account's store under the home: a private one, removed with
# the work folder.
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME"
cli() {
  printf '\n$ lumivale-cli --user %s' "$user"
  printf ' %q' "$@"
  echo
  "$cli_bin" --user "$user" "$@"
}

cli alive
cli profile
cli photos
cli friends
cli galleries
cli events

# Upload a copy of the first demo photo under a name of its own.
first=$("$cli_bin" --user "$user" photos | awk 'NR == 2 { print $1 }')
cli download "$first" "$work/demo-upload.jpg"
cli upload "$work/demo-upload.jpg" "Uploaded by the demo"
cli photos
