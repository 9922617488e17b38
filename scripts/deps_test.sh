#!/usr/bin/env bash
# Tests scripts/deps.sh without a fresh machine: stand-in dpkg-query, id,
# sudo and apt-get on the PATH record what the script asked of them.
#   bash scripts/deps_test.sh     (also registered with CTest as "scripts.deps")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# One case: $1 name, $2 uid, $3 installed packages ("all" or a list), $4
# whether sudo exists, $5 the expected log (one line per call), $6 the
# expected exit code, $7 the script's argument (none: the program's packages).
run_case() {
  local name=$1 uid=$2 installed=$3 have_sudo=$4 expected=$5 expected_rc=$6 arg=${7-}
  local bin="$work/$name/bin" log="$work/$name/log"
  mkdir -p "$bin"; : >"$log"
  cat >"$bin/dpkg-query" <<STUB
#!/usr/bin/env bash
pkg=\${@: -1}
if [ "$installed" = all ] || [[ " $installed " == *" \$pkg "* ]]; then
  printf 'install ok installed'
else
  exit 1
fi
STUB
  cat >"$bin/id" <<STUB
#!/usr/bin/env bash
echo $uid
STUB
  cat >"$bin/apt-get" <<STUB
#!/usr/bin/env bash
echo "apt-get \$* frontend=\${DEBIAN_FRONTEND:-}" >>"$log"
STUB
  if [ "$have_sudo" = yes ]; then
    cat >"$bin/sudo" <<STUB
#!/usr/bin/env bash
echo "sudo \$1" >>"$log"
shift
exec "\$@"
STUB
  fi
  chmod +x "$bin"/*
  local rc=0
  # Only the stand-ins and the shell's own basics are on the PATH.
  mkdir -p "$work/$name/sys"
  for tool in bash grep cat env; do ln -sf "$(command -v $tool)" "$work/$name/sys/$tool"; done
  PATH="$bin:$work/$name/sys" bash "$here/deps.sh" $arg >"$work/$name/out" 2>&1 || rc=$?
  local got; got=$(cat "$log")
  if [ "$got" != "$expected" ] || [ "$rc" != "$expected_rc" ]; then
    echo "FAIL $name: exit $rc (expected $expected_rc)"
    echo "--- calls:"; echo "$got"; echo "--- expected:"; echo "$expected"
    echo "--- output:"; cat "$work/$name/out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

program="g++ cmake ninja-build ccache pkg-config qt6-base-dev libpugixml-dev libsqlite3-dev libpq-dev libssl-dev
  libopencc-dev fonts-wqy-microhei"
tests="libgtest-dev libgmock-dev libbenchmark-dev postgresql xvfb xauth python3-xlrd
  xdotool x11-apps x11-utils x11-xserver-utils openbox xclip poppler-utils openssl iproute2 stress-ng"
program=$(echo $program)
tests=$(echo $tests)
all="$program $tests"
all_but_two=$(echo " $all " | sed -e 's/ libopencc-dev / /' -e 's/ xauth / /')
install_line="install -y -q --no-install-recommends libopencc-dev xauth frontend=noninteractive"

run_case root-nothing-missing 0 all no "" 0 --tests
run_case root-installs-missing 0 "$all_but_two" no \
  "apt-get update -q frontend=noninteractive
apt-get $install_line" 0 --tests
run_case user-through-sudo 1000 "$all_but_two" yes \
  "sudo -E
apt-get update -q frontend=noninteractive
sudo -E
apt-get $install_line" 0 --tests
run_case user-without-sudo 1000 "$all_but_two" no "" 1 --tests
run_case user-nothing-missing 1000 all no "" 0 --tests
# The program alone asks for none of the tests' packages; the tests ask for
# the program's as well.
run_case program-only-on-bare-machine 0 "" no \
  "apt-get update -q frontend=noninteractive
apt-get install -y -q --no-install-recommends $program frontend=noninteractive" 0
run_case program-present-tests-missing 0 "$program" no "" 0
run_case tests-on-bare-machine 0 "" no \
  "apt-get update -q frontend=noninteractive
apt-get install -y -q --no-install-recommends $all frontend=noninteractive" 0 --tests
run_case unknown-argument 0 all no "" 2 --everything

if [ $failures -ne 0 ]; then echo "$failures failed"; exit 1; fi
