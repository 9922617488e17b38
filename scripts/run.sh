#!/usr/bin/env bash
# Builds the program and starts it the way the desktop host does: the host
# launcher logs in to the application server over the embedded default
# database (created with its demo data on first start), loads the inspection
# module and opens its inspection form. With a display the form is a real
# window; without one the launcher saves a picture of it and prints where.
# Arguments go to the launcher (varnelhost --help lists them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_BENCH=OFF -DKW_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target varnelhost brennixd
# The demo database's own login (its user "admin"); set KW_PASSWORD, or pass
# --password-file, to log in as someone else.
export KW_PASSWORD="${KW_PASSWORD-demo-admin}"
# Without a display the form plays the inspector's walk, a picture after each step.
if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY-}${WAYLAND_DISPLAY-}" ]; then set -- --open; else set -- --open --walk; fi
fi
exec "$build/apps/varnelhost" "$@"
