# Sourced by the bench scripts that drive the client: signs the test service's load account in
# through the Sign-In view of the client window WID, WIDTH pixels wide (the toolbar's "Sign-In" at
# its right end), typing as a user does; Return is left to the caller, which may stamp it first.
type_load_sign_in() {
  local wid=$1 width=$2
  xdotool mousemove --window "$wid" $((width - 30)) 24
  sleep 1
  xdotool click 1
  sleep 2
  xdotool type --delay 20 load@lumivale.test
  xdotool key Tab
  xdotool type --delay 20 load
  sleep 1
}

# The programs of the build folder $1 (service_bin, client_bin) and a results folder named after
# $2, removed when the script ends.
bench_setup() {
  local dir=$1 name=$2
  service_bin=$(realpath "$dir/tools/service/lumivale-service")
  client_bin=$(realpath "${LUMIVALE_CLIENT_BIN:-$dir/client/lumivale-client}")
  results=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
  trap 'rm -rf "$results"' EXIT
}

# In a run's subshell: a new test service seeded with a load account of $2 photos (named after $1)
# and a new private home for the client, its settings, store and runtime folder.
start_load_home() {
  source scripts/demo-service.sh
  start_demo_service "$service_bin" "$1" --seed-load "photos=$2" >/dev/null
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
  export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}
