#!/usr/bin/env bash
# Installs what is missing (apt-get, as root or with sudo), builds into build/ what the program
# needs (the program, its libraries and its module files: not the tests or the benchmarks) and
# starts it on its default local database, which it offers to create on the first start.
# Usage: scripts/run.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
TOLVANA_BUILD_TARGET=program scripts/setup.sh "$@"
exec "${TOLVANA_BUILD_DIR:-build}/bin/tolvana"
