#!/usr/bin/env bash
# The launcher's --help prints one usage block on standard output and exits
# 0; an unknown argument prints it on standard error and exits 2.
set -euo pipefail
launcher=$1
out=$("$launcher" --help)
[ "$(grep -c '^usage:' <<<"$out")" = 1 ] || { echo "not one usage block:"; echo "$out"; exit 1; }
grep -q -- '--socket' <<<"$out" || { echo "--socket is not described"; exit 1; }
rc=0; err=$("$launcher" --no-such-flag 2>&1 >/dev/null) || rc=$?
[ "$rc" = 2 ] || { echo "unknown argument: exit $rc"; exit 1; }
grep -q '^usage:' <<<"$err" || { echo "no usage on standard error"; exit 1; }
echo "1 passed, 0 failed"
