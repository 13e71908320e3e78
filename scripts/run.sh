#!/usr/bin/env bash
# Installs what is missing (apt-get, as root or with sudo), builds into build/ and starts the
# program on its default local database, which it offers to create on the first start.
# Usage: scripts/run.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
exec build/bin/tolvana
