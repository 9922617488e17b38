#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, on the loopback interface.
#
#   eval "$(scripts/pg-test-server.sh start)"   # sets KW_PG_DSN and KW_PG_DIR
#   ctest ...                                   # storage tests now also run on PostgreSQL
#   scripts/pg-test-server.sh stop              # (or: stop <dir>) stops it and removes its folder
#
# start: initdb into a new temporary folder (as user postgres when run as
# root, since the server refuses to run as root), start it on a free port with
# a random password for the superuser, create the database "kwtest" and print
# the two lines KW_PG_DSN=... and KW_PG_DIR=... as shell assignments.
set -euo pipefail

mode=${1:-start}

bindir=""
for d in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
  if [ -x "$d/initdb" ]; then bindir=$d; break; fi
done
if [ -z "$bindir" ]; then
  echo "pg-test-server: no PostgreSQL server found (install the postgresql package)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$mode" in
start)
  dir=$(mktemp -d /tmp/kw-pg.XXXXXX)
  chmod 700 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n' "$password" >"$dir/pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pwfile"
  as_owner "$bindir/initdb" -D "$dir/data" -U postgres --pwfile="$dir/pwfile" \
    --auth-local=scram-sha-256 --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$dir/pwfile"
  # A port nobody listens on can still be taken by the time the server binds
  # it (another cluster starting at once, a client's socket on that port):
  # then the next one is tried.
  port=""
  for p in $(seq 54320 54999); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then continue; fi
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-c listen_addresses=127.0.0.1 -p $p -k $dir -c fsync=off -c max_connections=300" start >/dev/null 2>&1; then
      port=$p; break
    fi
    grep -q 'Address already in use' "$dir/server.log" || { cat "$dir/server.log" >&2; exit 1; }
  done
  [ -n "$port" ] || { echo "pg-test-server: no free port" >&2; exit 1; }
  PGPASSWORD=$password "$bindir/createdb" -h 127.0.0.1 -p "$port" -U postgres kwtest
  dsn="host=127.0.0.1 port=$port dbname=kwtest user=postgres password=$password"
  printf '%s\n' "$dsn" >"$dir/dsn"
  echo "KW_PG_DSN='$dsn'"
  echo "KW_PG_DIR='$dir'"
  echo "export KW_PG_DSN KW_PG_DIR"
  ;;
stop)
  dir=${2:-${KW_PG_DIR:-}}
  if [ -z "$dir" ] || [ ! -d "$dir/data" ]; then
    echo "pg-test-server: give the folder printed by start (or set KW_PG_DIR)" >&2
    exit 1
  fi
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start | stop [dir]" >&2
  exit 2
  ;;
esac
