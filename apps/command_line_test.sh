#!/usr/bin/env bash
# The command lines of brennixd and varnelhost, as a table: each row runs a
# program with its arguments and checks the exit code and a text on the
# stream it must appear on. Then the data folder the launcher makes, its
# prompt for a password on a terminal, and the hint for a port an ordinary
# user may not take.
#   bash apps/command_line_test.sh BRENNIXD VARNELHOST
set -uo pipefail
brennixd=$1
varnelhost=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
export KW_DATA_FOLDER="$work/default"
D=$work
failures=0 passed=0

fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# Every run of a program ends: one still running after five minutes has
# hung, and is stopped (exit 124).
bounded() { timeout -k 10 300 "$@"; }

# program | arguments (word-split; $D is the test's folder) | exit | out/err | text
table=$(cat <<'ROWS'
brennixd   | --help                                 | 0 | out | usage: brennixd
brennixd   | --help                                 | 0 | out | Exit codes: 0 stopped by a signal
brennixd   | -h                                     | 0 | out | usage: brennixd
brennixd   | --version                              | 0 | out | brennixd 1.0
brennixd   | --port 99999                           | 2 | err | --port needs a number from 0 to 65535, not "99999"
brennixd   | --port 12ab                            | 2 | err | --port needs a number from 0 to 65535, not "12ab"
brennixd   | --port=-1                              | 2 | err | --port needs a number
brennixd   | --port                                 | 2 | err | --port needs a value
brennixd   | --max-connections 0                    | 2 | err | --max-connections needs a number from 1 to 100000
brennixd   | --help                                 | 0 | out | the most connections served at once
brennixd   | --no-such-flag                         | 2 | err | usage: brennixd
brennixd   | --no-such-flag                         | 2 | err | unknown option --no-such-flag
brennixd   | stray                                  | 2 | err | unexpected argument stray
brennixd   | --database a.db --postgres dbname=x    | 2 | err | give one
brennixd   | --database $D/none/x.db                | 1 | err | brennixd:
brennixd   | --database $D/d.db --address 192.0.2.1 | 3 | err | Refusing to listen on 192.0.2.1
varnelhost | --help                                 | 0 | out | usage: varnelhost
varnelhost | --help                                 | 0 | out | Exit codes: 0 done
varnelhost | --version                              | 0 | out | varnelhost 1.0
varnelhost | --data                                 | 2 | err | --data needs a value
varnelhost | --data=                                | 2 | err | --data needs a folder
varnelhost | --data=$D/a                            | 0 | out | created $D/a/kwat27.db
varnelhost | --data $D/a                            | 0 | out | opened $D/a/kwat27.db
varnelhost | --mode 12ab                            | 2 | err | --mode needs a number from 0 to 255, not "12ab"
varnelhost | --rights 256                           | 2 | err | --rights needs a number from 0 to 255
varnelhost | --server db1:0                         | 2 | err | --server needs HOST or HOST:PORT
varnelhost | --server db1:12ab                      | 2 | err | --server needs HOST or HOST:PORT
varnelhost | --data $D/t --tls-trust $D/none.pem    | 2 | err | --tls-trust needs a file of certificates
varnelhost | --no-such-flag                         | 2 | err | usage: varnelhost
varnelhost | stray                                  | 2 | err | unexpected argument stray
varnelhost | --data $D/b --server db1:2111          | 0 | out | created $D/b/kwat27.db
varnelhost | --data $D/b --server [fd00::1]:2112    | 0 | out | opened $D/b/kwat27.db
varnelhost | --interface 437                        | 2 | err | --interface needs 950 or 936, not "437"
varnelhost | --data $D/c --interface 950            | 0 | out | created $D/c/kwat27.db
varnelhost | --data $D/a --open --module $D/none.so | 5 | err | cannot load $D/none.so
ROWS
)

while IFS='|' read -r program args code stream text; do
  program=$(echo $program); code=$(echo $code); stream=$(echo $stream)
  text=$(echo "$text" | sed -e 's/^ *//' -e 's/ *$//' -e "s|\$D|$D|g")
  args=${args//\$D/$D}
  case $program in brennixd) exe=$brennixd ;; varnelhost) exe=$varnelhost ;; esac
  # shellcheck disable=SC2086
  KW_PASSWORD=x bounded "$exe" $args >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  row="$program$args"
  if [ "$rc" != "$code" ]; then
    fail "$row: exit $rc, expected $code"; cat "$work/err"
  elif ! grep -qF -- "$text" "$work/$stream"; then
    fail "$row: no \"$text\" on std$stream"; cat "$work/out" "$work/err"
  elif [ "$code" = 2 ] && [ -s "$work/out" ]; then
    fail "$row: a mistake printed on standard output"
  else
    passed=$((passed + 1))
  fi
done <<<"$table"

# The data folder is the user's alone, and so is the database; the server
# option went into the client configuration and stays there.
check() { if eval "$1"; then passed=$((passed + 1)); else fail "$2"; fi; }
check '[ "$(stat -c %a "$D/a")" = 700 ]' "data folder mode $(stat -c %a "$D/a")"
check '[ "$(stat -c %a "$D/a/kwat27.db")" = 600 ]' "database mode $(stat -c %a "$D/a/kwat27.db")"
check 'grep -q "^ComputerName=fd00::1" "$D/b/client/HalvernC.ini" && grep -q "^ServerPort=2112" "$D/b/client/HalvernC.ini"' \
  "the configured server: $(cat "$D/b/client/HalvernC.ini" 2>&1)"
check 'grep -q "^UICodePage=950" "$D/c/client/HalvernC.ini"' "the configured interface: $(cat "$D/c/client/HalvernC.ini" 2>&1)"
echo "Extra=kept" >>"$D/b/client/HalvernC.ini"
bounded "$varnelhost" --data "$D/b" >/dev/null 2>&1
check 'grep -q "^ComputerName=fd00::1" "$D/b/client/HalvernC.ini" && grep -q "^Extra=kept" "$D/b/client/HalvernC.ini"' \
  "a start without --server changed the configuration: $(cat "$D/b/client/HalvernC.ini")"

# Without a home, a folder of this user's in the temporary folder.
mkdir -p "$D/tmp"
env -u HOME -u XDG_DATA_HOME -u KW_DATA_FOLDER TMPDIR="$D/tmp" timeout -k 10 300 "$varnelhost" >"$work/out" 2>&1
check 'grep -qF "created $D/tmp/kwat27-$(id -u)/kwat27.db" "$work/out"' "no home: $(cat "$work/out")"

# Without KW_PASSWORD on a terminal: a prompt, and the typed password not
# echoed. The password goes in once the prompt is there; the configured
# server does not answer, so the launcher stops after the prompt.
if command -v script >/dev/null; then
  mkfifo "$work/keys"
  env -u KW_PASSWORD QT_QPA_PLATFORM=offscreen DISPLAY= timeout -k 10 300 script -qec \
    "'$varnelhost' --data '$D/p' --server localhost:1 --open" /dev/null <"$work/keys" >"$work/tty" 2>&1 &
  exec 3>"$work/keys"
  for _ in $(seq 3000); do grep -q "Password for admin: " "$work/tty" && break; sleep 0.1; done
  printf 'typed-secret\n' >&3
  exec 3>&-
  wait
  check 'grep -q "Password for admin: " "$work/tty" && ! grep -q typed-secret "$work/tty"' \
    "password prompt: $(cat "$work/tty")"
fi

# Port 211 for an ordinary user: refused with a hint.
# As root the case runs as nobody, where nobody can reach the build (a
# build under root's own home folder is closed to other users).
as_user=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if "${nobody[@]}" "$brennixd" --version >/dev/null 2>&1; then
    as_user=("${nobody[@]}")
  else
    echo "note: the port case is left out: user nobody cannot run $brennixd"
  fi
fi
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  mkdir -p "$D/user" && chmod 777 "$D/user"
  bounded "${as_user[@]}" "$brennixd" --database "$D/user/u.db" --port 211 >"$work/out" 2>"$work/err"
  rc=$?
  check '[ $rc = 3 ] && grep -q "port 211 needs administrator rights" "$work/err"' "port 211: exit $rc $(cat "$work/err")"
fi

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
