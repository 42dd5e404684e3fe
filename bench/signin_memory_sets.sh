#!/usr/bin/env bash
# The sets of photo lists read together at a sign-in (bench/README.md, "Lists read together"),
# each measured by bench/signin_memory.sh with the build and, at the same time, with a control
# build (the same tree before a change: its programs, the build's test service), RUNS rounds:
# prints one line of peaks per run. A tool for measuring by hand, not a timed test.
#   bench/signin_memory_sets.sh BUILD-DIR CONTROL-BUILD-DIR [RUNS] [SET...]
# SET (all by default): the name of a line of the table below.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: bench/signin_memory_sets.sh BUILD-DIR CONTROL-BUILD-DIR [RUNS] [SET...]}
control=${2:?usage: bench/signin_memory_sets.sh BUILD-DIR CONTROL-BUILD-DIR [RUNS] [SET...]}
runs=${3:-3}
# The first virtual display numbers tried, the control's 100 higher: another run of this script
# beside it takes other numbers (LUMIVALE_DISPLAY_FROM).
displays=${LUMIVALE_DISPLAY_FROM:-99}
shift $(($# < 3 ? $# : 3))
# name, shape (lumivale-service --seed-load), programs (signin_memory.sh's third argument)
table=(
  "friends8   photos=1000,friends=8,friend-photos=170000                     saver"
  "wide3      photos=100,friends=3,friend-photos=1000,text=4096,attributes=30 saver"
  "friend400k photos=1000,friends=1,friend-photos=400000                     saver"
  "cli-guids  photos=120000,id=487                                          cli"
  "cli-titles photos=25000,text=4000                                        cli"
  "session8   photos=1000,friends=8,friend-photos=170000                     session"
  "session4   photos=100000,friends=4,friend-photos=100000                   session"
)
wanted=" $* "
for ((run = 1; run <= runs; run++)); do
  for line in "${table[@]}"; do
    read -r name shape programs <<<"$line"
    [[ $# -eq 0 || $wanted == *" $name "* ]] || continue
    # The control's programs against a service of the build's own, on displays numbered apart.
    measure() {
      local programs_dir=$1
      LUMIVALE_DISPLAY_FROM=$2 LUMIVALE_CLIENT_BIN=$programs_dir/client/lumivale-client \
        LUMIVALE_SAVER_BIN=$programs_dir/saver/saver \
        LUMIVALE_CLI_BIN=$programs_dir/tools/cli/lumivale-cli \
        bench/signin_memory.sh "$shape" "$build" "$programs" 2>&1 |
        grep -E '^(cli|client|saver)( \((first|again) start\))?: (exit|peak)' | tr '\n' ' ' || true
    }
    out=$(mktemp -d)
    measure "$build" "$displays" >"$out/build" &
    measure "$control" $((displays + 100)) >"$out/control" &
    wait
    echo "$name run $run $build: $(cat "$out/build")"
    echo "$name run $run $control: $(cat "$out/control")"
    rm -rf "$out"
  done
done
