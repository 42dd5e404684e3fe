# Sourced by the demo scripts: a temporary work folder and the local test service with its demo
# account, stopped and removed again when the script ends.
#   start_demo_service SERVICE_BIN NAME [SEED_ARGS...]   -> $work, $service_pid, the exported
#   LUMIVALE_* variables; the service is seeded with --seed-demo unless other arguments are given.
start_demo_service() {
  local service_bin=$1 name=$2
  local seed=("${@:3}")
  [[ ${#seed[@]} -gt 0 ]] || seed=(--seed-demo)
  work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
  service_pid=
  trap stop_demo_service EXIT
  "$service_bin" --data "$work/data" "${seed[@]}" >"$work/service.out" 2>&1 &
  service_pid=$!

  # The service prints its addresses once it listens (after its seeding); give it 120 seconds.
  local line=
  for _ in $(seq 1200); do
    line=$(grep -m1 '^export ' "$work/service.out" || true)
    [[ -n $line ]] && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $line ]]; then
    echo "$name: the service did not start:" >&2
    cat "$work/service.out" >&2
    exit 1
  fi
  # "export LUMIVALE_SERVICE_URL=... LUMIVALE_DOWNLOAD_URL=... LUMIVALE_CA_FILE=...", taken apart
  # rather than evaluated.
  local service_var download_var ca_var assignment
  read -r _ service_var download_var ca_var <<<"$line"
  for assignment in "$service_var" "$download_var" "$ca_var"; do
    case $assignment in
      LUMIVALE_SERVICE_URL=* | LUMIVALE_DOWNLOAD_URL=* | LUMIVALE_CA_FILE=*) export "${assignment?}" ;;
      *) echo "$name: unexpected service output: $line" >&2; exit 1 ;;
    esac
  done
  echo "Service at $LUMIVALE_SERVICE_URL"
}

stop_demo_service() {
  if [[ -n ${service_pid:-} ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "${work:?}"
}
