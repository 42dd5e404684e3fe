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

work=$(mktemp -d "${TMPDIR:-/tmp}/lumivale-demo.XXXXXX")
service_pid=
cleanup() {
  if [[ -n $service_pid ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$service_bin" --data "$work/data" --seed-demo >"$work/service.out" 2>&1 &
service_pid=$!

# The service prints its addresses once it listens; give it 20 seconds.
line=
for _ in $(seq 200); do
  line=$(grep -m1 '^export ' "$work/service.out" || true)
  [[ -n $line ]] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [[ -z $line ]]; then
  echo "demo: the service did not start:" >&2
  cat "$work/service.out" >&2
  exit 1
fi
# "export LUMIVALE_SERVICE_URL=... LUMIVALE_DOWNLOAD_URL=... LUMIVALE_CA_FILE=...", taken apart
# rather than evaluated.
read -r _ service_var download_var ca_var <<<"$line"
for assignment in "$service_var" "$download_var" "$ca_var"; do
  case $assignment in
    LUMIVALE_SERVICE_URL=* | LUMIVALE_DOWNLOAD_URL=* | LUMIVALE_CA_FILE=*) export "${assignment?}" ;;
    *) echo "demo: unexpected service output: $line" >&2; exit 1 ;;
  esac
done
echo "Service at $LUMIVALE_SERVICE_URL"

user=demo@lumivale.test
export LUMIVALE_PASSWORD=demo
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
