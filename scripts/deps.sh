#!/usr/bin/env bash
# Installs the Debian packages the program needs to be built and run
# (scripts/run.sh), or with --tests also those its tests need
# (scripts/test.sh): a PostgreSQL server, a virtual X display, a spreadsheet
# reader, GoogleTest and the benchmark library.
# Does nothing when they are all present; otherwise needs root (or sudo).
# scripts/deps_test.sh runs it against stand-in dpkg-query, apt-get and sudo.
set -euo pipefail
program_packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev libpugixml-dev libsqlite3-dev libpq-dev libssl-dev libopencc-dev
  fonts-wqy-microhei
)
# stress-ng loads every core while the suite runs, to show that no test
# leans on a deadline a busy machine cannot meet.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql xvfb xauth python3-xlrd
  xdotool x11-apps x11-utils x11-xserver-utils openbox xclip poppler-utils openssl iproute2
  stress-ng
)
packages=("${program_packages[@]}")
case "${1-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: deps.sh [--tests]" >&2; exit 2 ;;
esac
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
