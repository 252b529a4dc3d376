#!/usr/bin/env bash
# Checks scripts/lib/debian-roots.sh (as root; makes or reuses the cached base
# root of SUITE, the table's library suite when not named):
#   - the table of suites: whole rows, roles and display systems the
#     scripts know, one suite for the browser build;
#   - the apt sources it reads: deb822 and one-line files, with and without
#     a security archive, and none at all;
#   - distro_root: refuses a folder that is not empty and an unknown suite;
#     the root has git and the host's local CA certificates in its bundle;
#   - distro_enter: nothing of the caller's environment gets in; CMD's status
#     comes back; --bind shows a host folder inside; no mount and no process of CMD's is left, whether CMD ends,
#     fails, or the caller is ended by TERM or KILL; --offline sees none of
#     the host's network and none of its abstract sockets (X's), without it
#     they are seen;
#   - distro_exec: CMD keeps the caller's process id;
#   - inside a root, a mount namespace of its own can still be made.
#   tests/distro/root_test.sh [SUITE]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$here/scripts/lib/debian-roots.sh"
suite=${1:-$(distro_suites library | head -n 1)}
"$here/scripts/setup" distro
work=$(mktemp -d "${TMPDIR:-/var/tmp}/view-distro-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 0. The table: five fields a row, suites named once, roles that the
#    scripts read, one suite for the browser build's root and at least one
#    for these checks, and display systems that scripts/test has suites for.
source "$here/scripts/packages"
web_suites=0 library_suites=0 seen=" "
for row in "${distro_table[@]}"; do
  IFS='|' read -ra fields <<<"$row|"
  name=${fields[0]}
  ((${#fields[@]} == 5)) || fail "the row of $name has ${#fields[@]} fields, not 5: $row"
  [[ $seen != *" $name "* ]] || fail "$name has two rows"
  seen+="$name "
  for role in ${fields[3]}; do
    case $role in
      tried) ;;
      library) library_suites=$((library_suites + 1)) ;;
      web) web_suites=$((web_suites + 1)) ;;
      *) fail "$name: no such role: $role" ;;
    esac
  done
  for display in ${fields[2]}; do
    [[ -n ${test_suites[$display]:-} ]] || fail "$name: scripts/test has no $display suite"
  done
done
((web_suites == 1)) || fail "$web_suites suites have the web role, not 1"
((library_suites >= 1)) || fail "no suite has the library role"

# 1. Apt's sources: folder layout | expected lines (with SUITE for the suite).
key=/usr/share/keyrings/debian-archive-keyring.gpg
deb822_both='Types: deb
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
deb822_other='Types: deb
URIs: https://other.example/apt
Suites: stable
Components: main
Signed-By: /usr/share/keyrings/other.gpg'
one_line='deb [arch=amd64] http://mirror.example/debian bookworm main
deb http://mirror.example/debian-security bookworm-security main'
archives() {  # archives NAME FILE=TEXT...: distro_archive trixie over that folder
  local name=$1 entry
  shift
  mkdir -p "$work/apt-$name/sources.list.d"
  for entry in "$@"; do
    printf '%s\n' "${entry#*=}" >"$work/apt-$name/${entry%%=*}"
  done
  VIEW_DISTRO_APT=$work/apt-$name distro_archive trixie 2>&1
}
both="deb [signed-by=$key] http://mirror.example/debian trixie main
deb [signed-by=$key] http://mirror.example/debian trixie-updates main
deb [signed-by=$key] http://mirror.example/debian-security trixie-security main"
main_only="deb [signed-by=$key] http://mirror.example/debian trixie main
deb [signed-by=$key] http://mirror.example/debian trixie-updates main"
got=$(archives deb822 "sources.list.d/other.sources=$deb822_other" "sources.list.d/debian.sources=$deb822_both")
[[ $got == "$both" ]] || fail "deb822 sources: got $got"
got=$(archives deb822-main "sources.list.d/debian.sources=${deb822_both%%$'\n\n'*}")
[[ $got == "$main_only" ]] || fail "deb822 without security: got $got"
got=$(archives one-line "sources.list=$one_line")
[[ $got == "$both" ]] || fail "one-line sources: got $got"
set +e
got=$(archives none "sources.list.d/other.sources=$deb822_other"); status=$?
set -e
[[ $status != 0 && $got == "distro: no Debian archive"* ]] || fail "no Debian archive: status $status, $got"

# 2. distro_root.
mkdir -p "$work/full"
touch "$work/full/something"
! distro_root "$suite" "$work/full" 2>/dev/null || fail "a folder that is not empty was taken"
! distro_root sid "$work/other" 2>/dev/null || fail "an unknown suite was taken"
[[ ! -e $work/other ]] || fail "an unknown suite left a folder"
root=$work/root
distro_root "$suite" "$root"
[[ -x $root/usr/bin/git ]] || fail "no git in the root"
for certificate in /usr/local/share/ca-certificates/*.crt; do
  [[ -f $certificate ]] || continue
  body=$(sed -n '2p' "$certificate")
  grep -qF -- "$body" "$root/etc/ssl/certs/ca-certificates.crt" ||
    fail "${certificate##*/} is not in the root's CA bundle"
done
grep -q "VERSION_CODENAME=$suite" "$root/etc/os-release" || fail "the root is not $suite"

# 3. distro_enter: the environment, the status.
got=$(FOO=leak PATH="$HOME/.cargo/bin:$PATH" CARGO_HOME=/somewhere distro_enter "$root" env | sort)
expected=$(printf '%s\n' HOME=/root LANG=C.UTF-8 LOGNAME=root "PATH=$distro_path" SHELL=/bin/bash \
  "TERM=${TERM:-dumb}" USER=root | sort)
[[ $got == "$expected" ]] || fail "the environment inside: $got"
for status in 0 1 3 77; do
  set +e
  distro_enter "$root" sh -c "exit $status"; got=$?
  set -e
  [[ $got == "$status" ]] || fail "exit $status came back as $got"
done

# --bind: the host's folder inside, both ways.
mkdir -p "$work/shared"
echo "from the host" >"$work/shared/in"
got=$(distro_enter --bind "$work/shared:/mnt/shared" "$root" sh -c 'cat /mnt/shared/in; echo "from the root" >/mnt/shared/out')
[[ $got == "from the host" && $(cat "$work/shared/out" 2>/dev/null) == "from the root" ]] ||
  fail "--bind: read \"$got\", wrote \"$(cat "$work/shared/out" 2>/dev/null)\""
[[ ! -e $root/mnt/shared/in ]] || fail "--bind: still bound afterwards"

# Namespaces made inside the root (the browser build makes its own root
# there): "/" is no mount point, and the mounts are private already.
[[ $(distro_propagation) == private ]] || fail "the host's propagation: $(distro_propagation)"
got=$(distro_enter --bind "$here/scripts/lib:/mnt/lib" "$root" bash -c \
  'source /mnt/lib/debian-roots.sh && distro_propagation && unshare --mount --propagation "$(distro_propagation)" true && echo entered' 2>&1) || true
[[ $got == $'unchanged\nentered' ]] || fail "a namespace inside the root: $got"

# What is left of a root on the host: mounts under it, processes in it.
leftovers() {
  local pid left=""
  findmnt -rn -o TARGET | grep -q "^$root/" && left="mounts: $(findmnt -rn -o TARGET | grep "^$root/" | tr '\n' ' ')"
  for pid in /proc/[0-9]*; do
    [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] && left+=" process ${pid#/proc/}"
  done
  echo "$left"
}
# 4. How CMD ends | how the caller ends.
for ending in "true|" "false|" "sleep 300 & sleep 300|TERM" "sleep 300 & sleep 300|KILL"; do
  command=${ending%|*} signal=${ending#*|}
  ( distro_enter "$root" bash -c "$command" ) &
  caller=$!
  if [[ -n $signal ]]; then
    # Until CMD runs inside.
    for _ in $(seq 100); do
      [[ -n $(leftovers) ]] && break
      sleep 0.1
    done
    [[ -n $(leftovers) ]] || fail "\"$command\" never ran"
    kill -"$signal" "$caller"
  fi
  wait "$caller" || true
  for _ in $(seq 50); do
    [[ -z $(leftovers) ]] && break
    sleep 0.1
  done
  left=$(leftovers)
  [[ -z $left ]] || fail "\"$command\", caller ended by ${signal:-nothing}: left $left"
done

# 5. The network: an abstract socket of the host's, as an X server's is.
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind("\0view-distro-test-" + sys.argv[1]); s.listen(1)
time.sleep(120)' "$$" &
listener=$!
for _ in $(seq 50); do
  grep -q "@view-distro-test-$$" /proc/net/unix && break
  sleep 0.1
done
inside=$(distro_enter "$root" grep -c "@view-distro-test-$$" /proc/net/unix || true)
[[ $inside == 1 ]] || fail "without --offline the host's abstract socket is not seen ($inside)"
inside=$(distro_enter --offline "$root" grep -c "@view-distro-test-$$" /proc/net/unix || true)
[[ $inside == 0 ]] || fail "--offline sees the host's abstract socket"
interfaces=$(distro_enter --offline "$root" awk 'NR > 2 { sub(":", "", $1); print $1 }' /proc/net/dev)
[[ $interfaces == lo ]] || fail "--offline has interfaces: $interfaces"
kill "$listener"
wait "$listener" 2>/dev/null || true

# 6. distro_exec: the same process.
( distro_exec "$root" sh -c 'echo $$' >"$work/pid" ) &
caller=$!
wait "$caller"
[[ $(cat "$work/pid") == "$caller" ]] || fail "distro_exec ran CMD as process $(cat "$work/pid"), not $caller"
[[ -z $(leftovers) ]] || fail "distro_exec left $(leftovers)"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "distro roots ($suite): the table, sources read, root made, environment, status, clean ends, network namespace, exec"
