#!/usr/bin/env bash
# Builds the program and runs the host launcher over the embedded default
# database. With a display it opens a window; without one it writes a PNG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
exec "$build/apps/varnelhost" "$@"
