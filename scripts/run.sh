#!/usr/bin/env bash
# Installs the dependencies, builds the programs it runs, prints the program's version and
# folders, and starts the local service with its demo account and the client Lumivale signed in to
# it (on the user's display, or for a few seconds under a virtual X server, leaving a screenshot).
# Only the programs are built: the start-up program, the client program it starts, the screensaver
# the client starts, the local service, the version tool, the command-line client of
# scripts/demo.sh and the client's icons; scripts/test.sh builds and runs everything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
LUMIVALE_TARGETS="Lumivale lumivale-client saver lumivale-service lumivale-info lumivale-cli lumivale_icons" \
  scripts/build.sh build
build/tools/lumivale-info
scripts/client-demo.sh build
