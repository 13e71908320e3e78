#!/usr/bin/env bash
# Installs every Debian package the project needs, then configures and builds into build/
# (TOLVANA_BUILD_DIR) everything, or only the target named in TOLVANA_BUILD_TARGET.
# Usage: scripts/setup.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format lld
  qt6-base-dev libgl-dev qt6-translations-l10n
  libx11-dev libxcursor-dev libxrender-dev libxfixes-dev
  libssl-dev zlib1g-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  p7zip-full
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core poppler-utils
  tzdata
  xvfb xauth libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # The server package must not start a system-wide server: the tests start their own.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${as_root[@]}" chmod +x /usr/sbin/policy-rc.d
    trap '"${as_root[@]}" rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=${TOLVANA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja "$@"
if [ -n "${TOLVANA_BUILD_TARGET:-}" ]; then
  cmake --build "$build_dir" --target "$TOLVANA_BUILD_TARGET"
else
  cmake --build "$build_dir"
fi
