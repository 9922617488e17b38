#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Does nothing when they are all present; otherwise needs root (or sudo).
# scripts/deps_test.sh runs it against stand-in dpkg-query, apt-get and sudo.
set -euo pipefail
packages=(
  g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libpugixml-dev libsqlite3-dev libpq-dev libssl-dev libopencc-dev
  postgresql fonts-wqy-microhei xvfb xauth python3-xlrd
  xdotool x11-apps x11-utils openbox
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# As root the commands run as they are; otherwise through sudo, keeping the
# environment so DEBIAN_FRONTEND reaches apt-get.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || {
    echo "deps: missing packages (${missing[*]}); run as root or install sudo" >&2
    exit 1
  }
  as_root=(sudo -E)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q </dev/null
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
