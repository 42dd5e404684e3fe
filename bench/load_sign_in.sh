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
