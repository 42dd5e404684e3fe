#!/usr/bin/env bash
# Installs the dependencies, builds, prints the program's version and folders, and starts the
# local service with its demo account and the client Lumivale signed in to it (on the user's
# display, or for a few seconds under a virtual X server, leaving a screenshot).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
build/tools/lumivale-info
scripts/client-demo.sh build
