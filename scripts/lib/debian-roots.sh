# Minimal Debian roots for trying view as a user of a release would, and
# the table of the Debian suites the project builds and tries on: a library
# that tests/distro/run, tests/distro/root_test.sh, scripts/web and .ci/run
# source (its functions run as root):
#
#   distro_suites [ROLE]       prints the suites of the table below, one a
#                              line (with ROLE, those whose row has it): what
#                              every script that takes a SUITE accepts and
#                              names in its usage line.
#   distro_release SUITE       prints the release SUITE is (Debian 13...).
#   distro_displays SUITE      prints the display systems besides X11 that
#                              tests/distro/run tries SUITE on.
#   distro_root SUITE DIR      makes DIR (absent or empty) a minimal Debian
#                              root of SUITE (one of distro_suites) with git and
#                              ca-certificates, unpacked from a base tarball
#                              cached in /var/cache/view-distro/ (made with
#                              mmdebstrap --variant=minbase from the Debian
#                              archive this machine's apt uses, once a day per
#                              suite), and gives it the host's local CA
#                              certificates (/usr/local/share/ca-certificates),
#                              since outgoing TLS may pass a proxy that only
#                              those let through.
#   distro_enter [--offline] [--bind HOSTDIR:DIR]... ROOT CMD...
#                              runs CMD in ROOT with chroot, as root, with /proc,
#                              /sys, /dev and /dev/pts bound, with `env -i` and
#                              a plain PATH and HOME, so nothing of the host's
#                              environment (PATH, ~/.cargo) leaks in. The
#                              mounts live in a mount namespace of CMD's own
#                              and are also unmounted when CMD ends, fails or
#                              is interrupted: the host never keeps them.
#                              --offline gives CMD a network namespace of its
#                              own as well (loopback only): a chroot otherwise
#                              shares the host's, and with it X's abstract
#                              sockets, so an Xvfb display number in use on the
#                              host would collide and a test expecting no
#                              display could reach a host's X server.
#                              --bind shows the host's HOSTDIR at DIR inside.
#   distro_exec DIR CMD...     as distro_enter, but the shell becomes CMD,
#                              with the same process id (for a caller that
#                              watches it, as the end-to-end harness does):
#                              the mounts live in a mount namespace of CMD's
#                              own, which ends with it.
#   distro_archive SUITE       prints the apt source lines the roots use
#                              (from /etc/apt, or VIEW_DISTRO_APT).
#   distro_prefetch SUITE      downloads, into the apt cache tests/distro/run
#                              keeps for SUITE, the packages its commands'
#                              set-ups install: run at the start of CI, in
#                              the background, so that the downloads overlap
#                              the host's builds.
# Status: that of CMD for distro_enter; 0 or a `distro:` line and 1 otherwise.

distro_cache=${VIEW_DISTRO_CACHE:-/var/cache/view-distro}

# The Debian suites, a row each: the suite; the release it is; the display
# systems besides X11 that tests/distro/run tries the suite on (every suite
# is tried on X11 first, through Xvfb; wayland: `scripts/test wayland`, in a
# headless sway); its roles; and the apt option its archive needs ("" for
# none), which mmdebstrap also writes into the root's own apt configuration.
# The roles:
#   tried     CI runs tests/distro/run SUITE (the host, Debian 12, is not:
#             CI runs every suite there itself)
#   library   CI checks this library in a root of it (tests/distro/root_test.sh),
#             and it is root_test.sh's suite when none is named
#   web       the root that scripts/web builds the browser build in (one
#             suite: Debian 12's Emscripten is too old for the project)
# A root can be made of any suite of the table.
distro_table=(
  # Debian 12's sway (1.7) refuses to start as root.
  'bookworm|Debian 12||library|'
  'trixie|Debian 13|wayland|tried web|'
  # Debian 14 (testing). Its archive here is a snapshot, and the Release
  # file of a snapshot of testing outlives its Valid-Until (a week after it
  # is signed): apt would refuse it as expired. The stable suites' files
  # carry no such date.
  'forky|Debian 14 (testing)|wayland|tried|Acquire::Check-Valid-Until "false";'
)
distro_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

distro_fail() {
  echo "distro: $*" >&2
  return 1
}

# distro_propagation: how a new mount namespace takes the mounts it starts
# with, for `unshare --propagation`: made private, so that nothing mounted
# in it reaches the caller's namespace. Inside a chroot (a root of these
# scripts that runs them again, for the browser build's root), "/" is no
# mount point and cannot be made private; there the mounts are private
# already when none is shared, and are left as they are. A chroot whose
# mounts are shared is refused.
distro_propagation() {
  if mountpoint -q /; then
    echo private
  elif grep -q ' shared:' /proc/self/mountinfo; then
    distro_fail "a chroot whose mounts are shared: its mounts would reach the host"
  else
    echo unchanged
  fi
}

distro_suites() {
  local row suite release displays roles option
  for row in "${distro_table[@]}"; do
    IFS='|' read -r suite release displays roles option <<<"$row"
    [[ -z ${1:-} || " $roles " == *" $1 "* ]] && echo "$suite"
  done
  return 0
}

# distro_row SUITE: prints SUITE's row of the table (SUITE|RELEASE|DISPLAYS|
# ROLES|APT OPTION); fails, naming the suites, for any other word.
distro_row() {
  local row
  for row in "${distro_table[@]}"; do
    [[ ${row%%|*} == "$1" ]] && echo "$row" && return 0
  done
  distro_fail "no such suite: ${1:-(none)} ($(distro_suites | paste -sd, - | sed 's/,/, /g'))"
}
# distro_field SUITE N: the Nth field (from 1) of SUITE's row.
distro_field() {
  local row
  row=$(distro_row "$1") || return
  local -a fields
  IFS='|' read -ra fields <<<"$row"
  echo "${fields[$2 - 1]:-}"
}
distro_release() { distro_field "$1" 2; }
distro_displays() { distro_field "$1" 3; }

# Reads "main URI" and "security URI" lines: the first of each kind is kept,
# in distro_archive's main and security.
distro_take_archives() {
  local kind uri
  while IFS=' ' read -r kind uri; do
    case $kind in
      main) [[ -n $main ]] || main=$uri ;;
      security) [[ -n $security ]] || security=$uri ;;
    esac
  done
}

# The Debian archive and its security archive as apt here names them, from
# deb822 .sources files or one-line .list files; the suites are replaced by
# SUITE's own.
distro_archive() {
  local suite=$1 main="" security="" file apt=${VIEW_DISTRO_APT:-/etc/apt}
  local -a files=("$apt"/sources.list.d/*.sources)
  for file in "${files[@]}"; do
    [[ -f $file ]] || continue
    distro_take_archives < <(awk '
      function flush() {
        if (uris != "" && types ~ /(^| )deb( |$)/ && signed ~ /debian-archive-keyring/) {
          split(uris, u, " ")
          print ((suites ~ /-security/) ? "security" : "main"), u[1]
        }
        uris = ""; suites = ""; types = ""; signed = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^Signed-By:/ { signed = $0 }
      END { flush() }' "$file")
  done
  if [[ -z $main ]]; then
    files=("$apt"/sources.list "$apt"/sources.list.d/*.list)
    for file in "${files[@]}"; do
      [[ -f $file ]] || continue
      distro_take_archives < <(awk '$1 == "deb" {
          i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
          if ($i ~ /debian-security/) print "security", $i
          else if ($i ~ /\/debian\/?$/) print "main", $i
        }' "$file")
    done
  fi
  [[ -n $main ]] || distro_fail "no Debian archive in apt's sources here" || return
  local key=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb [signed-by=$key] $main $suite main"
  echo "deb [signed-by=$key] $main $suite-updates main"
  [[ -z $security ]] || echo "deb [signed-by=$key] $security $suite-security main"
}

# The cached base root of SUITE for today (UTC), made when missing. One
# maker at a time: others wait on the lock and then find it made.
distro_base() {
  local suite=$1 day tarball
  day=$(date -u +%Y%m%d)
  tarball=$distro_cache/base-$suite-$day.tar.zst
  mkdir -p "$distro_cache" || return
  (
    flock 9 || exit 1
    [[ -s $tarball ]] && exit 0
    # mmdebstrap writes the tarball through zstd, which it does not depend on.
    source "$(dirname "${BASH_SOURCE[0]}")/../packages"
    for tool in "${distro_programs[@]}"; do
      command -v "$tool" >/dev/null || distro_fail "$tool is missing (scripts/setup distro installs it)" || exit
    done
    mapfile -t sources < <(distro_archive "$suite") || exit
    option=$(distro_field "$suite" 5) || exit
    options=()
    [[ -z $option ]] || options=(--aptopt="$option")
    ((${#sources[@]})) || exit 1
    echo "distro: making the $suite base root (mmdebstrap)" >&2
    partial=$tarball.partial.tar.zst
    rm -f "$partial"
    if ! mmdebstrap --quiet --variant=minbase --include=git,ca-certificates "${options[@]}" \
           "$suite" "$partial" "${sources[@]}"; then
      rm -f "$partial"
      distro_fail "mmdebstrap could not make the $suite root"
      exit
    fi
    mv "$partial" "$tarball"
    # Yesterday's roots of this suite are not used again.
    find "$distro_cache" -maxdepth 1 -name "base-$suite-*.tar.zst" ! -name "${tarball##*/}" -delete
  ) 9>"$distro_cache/base-$suite.lock" || return
  echo "$tarball"
}

distro_root() {
  local suite=$1 dir=$2 tarball
  distro_row "$suite" >/dev/null || return
  [[ -n $dir ]] || distro_fail "distro_root SUITE DIR" || return
  if [[ -e $dir ]] && [[ -n $(ls -A "$dir") ]]; then
    distro_fail "$dir is not empty"
    return
  fi
  tarball=$(distro_base "$suite") || return
  mkdir -p "$dir" || return
  tar --zstd -xpf "$tarball" --numeric-owner -C "$dir" || distro_fail "cannot unpack $tarball" || return
  distro_configure "$dir"
}

# What the root takes from the host: its name servers and its local CA
# certificates.
distro_configure() {
  local dir=$1 certificate
  rm -f "$dir/etc/resolv.conf"
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf" || return
  mkdir -p "$dir/usr/local/share/ca-certificates"
  for certificate in /usr/local/share/ca-certificates/*.crt; do
    [[ -f $certificate ]] || continue
    cp "$certificate" "$dir/usr/local/share/ca-certificates/" || return
  done
  local output
  output=$(chroot "$dir" /usr/bin/env -i PATH="$distro_path" update-ca-certificates 2>&1) ||
    distro_fail "update-ca-certificates failed in $dir: $output"
}

distro_enter() {
  local offline=false binds=""
  while [[ ${1:-} == --* ]]; do
    case $1 in
      --offline) offline=true; shift ;;
      --bind) binds+="$2"$'\n'; shift 2 ;;
      *) distro_fail "distro_enter: no such option: $1"; return ;;
    esac
  done
  local dir=${1:-}
  shift || true
  [[ -n $dir && -d $dir/etc && $# -gt 0 ]] ||
    distro_fail "distro_enter [--offline] [--bind HOSTDIR:DIR]... ROOT CMD..." || return
  dir=$(cd "$dir" && pwd -P) || return
  # The inner shell is the first process of a process namespace and of a
  # mount namespace: it mounts, runs CMD and unmounts in reverse order on any
  # end (a signal to it too), and when it ends the kernel ends whatever CMD
  # left running and drops any mount left. When the calling shell dies
  # without a word (kill -9), unshare is killed with it and passes a TERM on.
  local propagation
  propagation=$(distro_propagation) || return
  local -a namespaces=(setpriv --pdeathsig KILL
                       unshare --fork --pid --kill-child=TERM --mount --propagation "$propagation")
  $offline && namespaces+=(--net)
  "${namespaces[@]}" bash -c '
    dir=$1; path=$2; binds=$3; shift 3
    mounted=()
    child=""
    cleanup() {
      local i
      if [[ -n $child ]] && kill -0 "$child" 2>/dev/null; then
        kill -TERM "$child" 2>/dev/null
        wait "$child" 2>/dev/null
      fi
      for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null
      done
      mounted=()
    }
    trap cleanup EXIT
    trap "exit 130" INT
    trap "exit 143" TERM
    trap "exit 129" HUP
    bind() {  # bind SOURCE TARGET
      mkdir -p "$2" && mount --bind "$1" "$2" && mounted+=("$2")
    }
    mount -t proc proc "$dir/proc" && mounted+=("$dir/proc") || exit 1
    bind /sys "$dir/sys" || exit 1
    bind /dev "$dir/dev" || exit 1
    bind /dev/pts "$dir/dev/pts" || exit 1
    while IFS=: read -r source target; do
      [[ -n $source ]] || continue
      bind "$source" "$dir$target" || exit 1
    done <<<"$binds"
    ip link set lo up 2>/dev/null || true
    chroot "$dir" /usr/bin/env -i PATH="$path" HOME=/root USER=root LOGNAME=root \
      SHELL=/bin/bash TERM="${TERM:-dumb}" LANG=C.UTF-8 "$@" &
    child=$!
    # Waiting in the background lets a signal reach the traps at once.
    wait "$child"; status=$?
    exit $status' distro-enter "$dir" "$distro_path" "$binds" "$@"
}

distro_exec() {
  local dir=${1:-}
  shift || true
  [[ -n $dir && -d $dir/etc && $# -gt 0 ]] || distro_fail "distro_exec DIR CMD..." || return
  dir=$(cd "$dir" && pwd -P) || return
  local propagation
  propagation=$(distro_propagation) || return
  exec unshare --mount --propagation "$propagation" bash -c '
    dir=$1; path=$2; shift 2
    mount -t proc proc "$dir/proc" && mount --bind /sys "$dir/sys" &&
      mount --bind /dev "$dir/dev" && mount --bind /dev/pts "$dir/dev/pts" || exit 1
    exec chroot "$dir" /usr/bin/env -i PATH="$path" HOME=/root USER=root LOGNAME=root \
      SHELL=/bin/bash TERM="${TERM:-dumb}" LANG=C.UTF-8 "$@"' distro-exec "$dir" "$distro_path" "$@"
}

# The apt cache of SUITE's roots (tests/distro/run), and the lock that one
# user at a time holds on it: apt takes a lock of its own inside each root,
# which two roots sharing one cache would both hold.
distro_apt_cache() {
  echo "$distro_cache/apt-$1"
}
distro_lock_apt_cache() {  # distro_lock_apt_cache SUITE FD: waits for the lock
  mkdir -p "$(distro_apt_cache "$1")" || return
  eval "exec $2>\"$distro_cache/apt-$1.lock\"" && flock "$2"
}

distro_prefetch() {
  local suite=$1 work
  # Debian's cargo, which set-up installs where no cargo is new enough.
  local -a packages=(cargo)
  local displays
  displays=$(distro_displays "$suite") || return
  # What tests/distro/run's commands set up in a root of SUITE: scripts/run
  # (run, which every set-up has), scripts/test and its suite for each
  # display system of SUITE's row, scripts/package; and the compiler cache
  # it gives the root (ci's).
  mapfile -t -O 1 packages < <(
    source "$(dirname "${BASH_SOURCE[0]}")/../packages"
    lists="run ${test_suites[default]} ${package_purposes[*]} ci"
    for display in $displays; do
      lists+=" ${test_suites[$display]}"
    done
    for list in $(printf '%s\n' $lists | sort -u); do
      declare -n entries=$list
      for entry in "${entries[@]}"; do
        echo "${entry%@*}"
      done
      unset -n entries
    done
  )
  work=$(mktemp -d "${TMPDIR:-/var/tmp}/view-prefetch-$suite.XXXXXX") || return
  (
    distro_lock_apt_cache "$suite" 8 || exit
    distro_root "$suite" "$work/root" || exit
    distro_enter --bind "$(distro_apt_cache "$suite"):/var/cache/apt/archives" "$work/root" \
      bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
                 --no-install-recommends --download-only "$@" >/dev/null' prefetch "${packages[@]}"
  )
  local status=$?
  rm -rf "$work"
  return $status
}
