#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors, and runs every test binary under CTest. The storage and
# application-server tests also run against a throw-away PostgreSQL server on
# loopback when one can be started (KW_REQUIRE_PG=1 makes that a must, as in
# CI).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --tests
build="$root/build-test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKW_WERROR=ON -DKW_SANITIZE=ON -DKW_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

if [ -z "${KW_PG_DSN:-}" ]; then
  if pg=$(bash "$root/scripts/pg-test-server.sh" start 2>"$build/pg-start.log"); then
    eval "$pg"
    trap 'bash "$root/scripts/pg-test-server.sh" stop "$KW_PG_DIR"' EXIT
  elif [ "${KW_REQUIRE_PG:-0}" = 1 ]; then
    cat "$build/pg-start.log" >&2
    exit 1
  else
    echo "note: no PostgreSQL server could be started; storage tests run on SQLite only" >&2
  fi
fi

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
