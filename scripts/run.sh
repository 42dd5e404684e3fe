#!/usr/bin/env bash
# Installs the dependencies, builds, prints the program's version and folders, and runs a session
# of the command-line client against the local service with its demo account.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
build/tools/lumivale-info
scripts/demo.sh build
