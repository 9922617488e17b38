#!/usr/bin/env bash
# A site: two brennixd daemons serve one company from one PostgreSQL
# database, and desktops whose client configuration names one daemon or the
# other play the inspector's walk (a document from an arrival, results and a
# defect entered, saved, confirmed, queried back), one after the other and
# then at the same moment. Nothing is lost, no document is stored twice or
# in part, and the daemons stop cleanly.
#   bash apps/site_test.sh BRENNIXD VARNELHOST     (needs KW_PG_DSN and psql)
set -uo pipefail
brennixd=$1
varnelhost=$2
if [ -z "${KW_PG_DSN:-}" ] || ! command -v psql >/dev/null; then
  echo "skipped: KW_PG_DSN is not set (scripts/pg-test-server.sh starts a test server)"
  exit 77
fi
work=$(mktemp -d)
schema="kwsite_$$"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  psql "$KW_PG_DSN" -q -c "DROP SCHEMA IF EXISTS $schema CASCADE" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
failures=0 passed=0
check() { if eval "$1"; then passed=$((passed + 1)); else echo "FAIL $2"; failures=$((failures + 1)); fi; }
sql() { psql "$KW_PG_DSN" -X -q -t -A -c "SET search_path TO $schema; $1" | tail -n 1; }

psql "$KW_PG_DSN" -q -c "DROP SCHEMA IF EXISTS $schema CASCADE; CREATE SCHEMA $schema" >/dev/null 2>&1
dsn="$KW_PG_DSN options=-csearch_path=$schema"

# Both daemons start at once on the empty database: one makes it.
ports=()
for n in 1 2; do
  "$brennixd" --postgres "$dsn" --port 0 2>"$work/daemon$n.log" &
  pids+=($!)
done
for n in 1 2; do
  port=""
  for _ in $(seq 600); do
    port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/daemon$n.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  check '[ -n "$port" ]' "daemon $n did not start: $(cat "$work/daemon$n.log")"
  ports+=("$port")
done
[ ${#ports[@]} = 2 ] && [ -n "${ports[0]}" ] && [ -n "${ports[1]}" ] || { echo "$passed passed, $failures failed"; exit 1; }
heads0=$(sql "SELECT COUNT(*) FROM QMSTA")

# A desktop pointed at a daemon once; its later starts find it in the
# configuration.
desktop() { # $1 name, $2 daemon index: configures the desktop
  KW_PASSWORD=x "$varnelhost" --data "$work/$1" --server "localhost:${ports[$2]}" >/dev/null 2>&1
}
walk() { # $1 name: plays the walk, the exit code in $work/$1.rc
  KW_PASSWORD=demo-admin QT_QPA_PLATFORM=offscreen DISPLAY= \
    "$varnelhost" --data "$work/$1" --open --walk >"$work/$1.out" 2>&1
  echo $? >"$work/$1.rc"
}
for n in a b c d; do desktop "$n" $([ $n = a ] || [ $n = c ] && echo 0 || echo 1); done
check 'grep -q "^ComputerName=localhost" "$work/a/client/HalvernC.ini"' "desktop a is not configured"

# One after the other, each through its own daemon.
walk a
walk b
for n in a b; do
  check '[ "$(cat "$work/$n.rc")" = 0 ] && grep -q "walk done in 7 steps" "$work/$n.out"' \
    "walk $n: exit $(cat "$work/$n.rc") $(grep -a -v '^picture' "$work/$n.out" | tail -n 5)"
done
check 'grep -q "^server localhost:${ports[0]}$" "$work/a.out" && grep -q "^server localhost:${ports[1]}$" "$work/b.out"' \
  "the desktops did not reach their configured daemons"
check '[ "$(sql "SELECT COUNT(*) FROM QMSTA")" = $((heads0 + 2)) ]' "two walks, $(sql "SELECT COUNT(*) FROM QMSTA") documents"

# At the same moment, through both daemons. Each save is stored whole or
# refused as a whole; every stored one is there once.
walk c &
walker_c=$!
walk d &
walker_d=$!
wait "$walker_c" "$walker_d"
done_walks=0
for n in c d; do
  if [ "$(cat "$work/$n.rc")" = 0 ]; then
    done_walks=$((done_walks + 1))
  else
    check 'grep -aq "failed" "$work/$n.out"' "walk $n ended $(cat "$work/$n.rc") without saying which step failed"
  fi
done
check '[ $done_walks -ge 1 ]' "neither concurrent walk was saved"
check '[ "$(sql "SELECT COUNT(*) FROM QMSTA")" = $((heads0 + 2 + done_walks)) ]' \
  "$done_walks concurrent walks saved, $(sql "SELECT COUNT(*) FROM QMSTA") documents"
check '[ "$(sql "SELECT COUNT(*) FROM QMSTA h WHERE NOT EXISTS (SELECT 1 FROM QMSTB i WHERE i.COMPANY = h.COMPANY AND i.TB001 = h.TA001 AND i.TB002 = h.TA002)")" = 0 ]' \
  "a document without its items"
# An inspection document is numbered by its batch within the arrival line:
# each line's batches run 0001, 0002, ... without a gap or a double.
check '[ "$(sql "SELECT COUNT(*) FROM (SELECT 1 FROM QMSTA WHERE TA026 = '"'0001'"' GROUP BY COMPANY, TA001, TA002, TA003 HAVING COUNT(*) <> MAX(CAST(TAC04 AS INTEGER))) d")" = 0 ]' \
  "batches numbered with a gap or twice: $(sql "SELECT string_agg(TA001 || '-' || TA002 || '-' || TA003 || ' batch ' || TAC04, '; ') FROM QMSTA")"

# The daemons stop cleanly on SIGTERM.
for i in 0 1; do
  kill -TERM "${pids[$i]}"
  wait "${pids[$i]}"
  rc=$?
  check '[ $rc = 0 ]' "daemon $((i + 1)) ended $rc: $(tail -n 5 "$work/daemon$((i + 1)).log")"
done
pids=()

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
