#!/usr/bin/env bash
# A desktop reaches a daemon on another host over TLS, as at a site: the
# daemon runs in a network namespace of its own (its host), joined to the
# desktop's by a virtual cable, with a certificate for its address. The
# desktop, pointed at it once with the certificate it must show, plays the
# inspector's walk there; a desktop trusting another certificate is refused
# before it sends its login, and nothing of its is stored.
#   bash apps/tls_site_test.sh BRENNIXD VARNELHOST     (as root: it makes namespaces)
set -uo pipefail
brennixd=$1
varnelhost=$2
if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null || ! command -v ip >/dev/null ||
  ! command -v openssl >/dev/null || ! command -v python3 >/dev/null; then
  echo "skipped: needs root, unshare, ip (iproute2), openssl and python3"
  exit 77
fi

# Everything below runs in a network namespace of the test's own, so that
# neither the addresses nor the daemon's port touch the machine's network.
if [ "${KW_TLS_SITE_INSIDE:-}" != 1 ]; then
  exec env KW_TLS_SITE_INSIDE=1 unshare --net bash "$0" "$@"
fi

work=$(mktemp -d)
host=""
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  [ -n "$host" ] && kill "$host" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0 passed=0
check() { if eval "$1"; then passed=$((passed + 1)); else echo "FAIL $2"; failures=$((failures + 1)); fi; }
heads() { python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' \
  "$work/server/kwat27.db" "SELECT COUNT(*) FROM QMSTA"; }

# The daemon's host, 10.213.0.2, on the other end of a cable from 10.213.0.1:
# a network namespace held by a sleeping process and entered with nsenter
# (no named namespaces, whose mounts a chroot or container refuses).
ip link set lo up
unshare --net sleep 600 &
host=$!
inhost() { nsenter --net="/proc/$host/ns/net" "$@"; }
for _ in $(seq 50); do [ "$(readlink /proc/$host/ns/net)" != "$(readlink /proc/$$/ns/net)" ] && break; sleep 0.1; done
ip link add kwdesk type veth peer name kwhost
ip link set kwhost netns "$host" || { echo "FAIL cannot make the daemon's network namespace"; exit 1; }
ip addr add 10.213.0.1/24 dev kwdesk
ip link set kwdesk up
inhost ip addr add 10.213.0.2/24 dev kwhost
inhost ip link set kwhost up
inhost ip link set lo up

# The site's certificate for the daemon's address, and one of a stranger.
for who in server stranger; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$work/$who.key" -out "$work/$who.pem" \
    -subj "/CN=$who" -addext "subjectAltName=IP:10.213.0.2" >/dev/null 2>&1
done
chmod 600 "$work/server.key"

mkdir -p "$work/server"
nsenter --net="/proc/$host/ns/net" "$brennixd" --database "$work/server/kwat27.db" --address 10.213.0.2 --port 2110 \
  --tls-certificate "$work/server.pem" --tls-key "$work/server.key" 2>"$work/daemon.log" &
daemon=$!
for _ in $(seq 600); do
  grep -q "listening on 10.213.0.2:2110" "$work/daemon.log" && break
  sleep 0.1
done
check 'grep -q "listening on 10.213.0.2:2110" "$work/daemon.log"' "the daemon did not start: $(cat "$work/daemon.log")"
heads0=$(heads)

walk() { # $1 desktop: plays the walk there, its exit code in $work/$1.rc
  KW_PASSWORD=demo-admin QT_QPA_PLATFORM=offscreen DISPLAY= \
    "$varnelhost" --data "$work/$1" --open --walk >"$work/$1.out" 2>&1
  echo $? >"$work/$1.rc"
}

# The desktop pointed at the daemon once, with the site's certificate.
"$varnelhost" --data "$work/desk" --server 10.213.0.2:2110 --tls-trust "$work/server.pem" >/dev/null 2>&1
check 'grep -q "^ComputerName=10.213.0.2" "$work/desk/client/HalvernC.ini" && grep -q "^TlsTrustFile=" "$work/desk/client/HalvernC.ini"' \
  "the desktop's configuration: $(cat "$work/desk/client/HalvernC.ini" 2>/dev/null)"
walk desk
check '[ "$(cat "$work/desk.rc")" = 0 ] && grep -q "^walk done in" "$work/desk.out"' \
  "walk over TLS: exit $(cat "$work/desk.rc") $(grep -a -v '^picture' "$work/desk.out" | tail -n 5)"
check 'grep -q "^server 10.213.0.2:2110$" "$work/desk.out"' "the desktop did not reach the configured daemon"
check '[ "$(heads)" = $((heads0 + 1)) ]' "the walk's document is not on the daemon's host: $(heads) documents"

# A desktop trusting another certificate does not get in.
"$varnelhost" --data "$work/wary" --server 10.213.0.2:2110 --tls-trust "$work/stranger.pem" >/dev/null 2>&1
walk wary
check '[ "$(cat "$work/wary.rc")" = 3 ]' "a desktop trusting another certificate: exit $(cat "$work/wary.rc")"
check 'grep -aiq "certificate" "$work/wary.out"' "the refusal does not name the certificate: $(tail -n 3 "$work/wary.out")"
check '[ "$(heads)" = $((heads0 + 1)) ]' "the refused desktop stored something: $(heads) documents"

kill -TERM "$daemon"
wait "$daemon"
rc=$?
daemon=""
check '[ $rc = 0 ]' "the daemon ended $rc: $(tail -n 5 "$work/daemon.log")"

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
