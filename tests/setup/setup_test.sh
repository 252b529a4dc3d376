#!/usr/bin/env bash
# scripts/run's set-up on a machine that has nothing: stand-ins for
# dpkg-query (nothing is installed, or everything, for this machine or for
# arm64 alone), dpkg, apt-get and apt-cache (they record what is asked, and
# apt-get the DEBIAN_FRONTEND it gets; apt-get and dpkg --audit also play a
# busy or broken machine), sudo
# (which resets the environment, as sudo's env_reset does), id, cmake and
# cargo, on a PATH of their own, and a copy of the scripts whose build/view
# stand-in only says it ran. Checks that
#   - scripts/run asks apt for exactly the run list, and for no package of
#     any other purpose;
#   - a cargo new enough is taken from the PATH, else from ~/.cargo/bin, and
#     one that is too old is not;
#   - Debian's cargo is installed when its version is new enough (1.85 of
#     Debian 13), else Debian's cargo-web when that is (Debian 12 has both),
#     and when neither is (0.66, that is cargo 1.65), set-up stops with one
#     line that names rustup;
#   - apt-get gets DEBIAN_FRONTEND=noninteractive, through sudo or as root;
#   - a plain user without sudo gets one line saying what to install as root
#     (or with rustup), and nothing is tried;
#   - with two cargos, scripts/run hands the one set-up chose to CMake, and
#     a real configure of cmake/CrateSources.cmake, by hand or given that
#     one, takes the same; scripts/web fetches the crates with that one too;
#   - `scripts/setup arm64` adds the arm64 architecture to dpkg before apt
#     reads its lists, when dpkg lacks it, and only then; it asks for the
#     arm64 list's packages as they are named there (libsdl2-dev:arm64...);
#   - a package installed for arm64 alone does not count as installed for
#     a bare name, which means this machine's package.
#   - with VIEW_SETUP_ONLY=1, scripts/run sets up the same and stops there;
#   - PACKAGE@COMMAND is asked for only where COMMAND is missing;
#   - every purpose scripts/packages declares has its list and its programs,
#     `scripts/setup PURPOSE` asks apt for run's list and that one, and a
#     word that is no purpose is refused in one line that names them all;
#     `scripts/test SUITE` sets up the purposes its row there names (the
#     default's for any other SUITE), scripts/package those of
#     package_purposes;
#   - `scripts/need PURPOSE...` looks for run's programs and those of each
#     PURPOSE, names the missing ones and the set-up to run in one line, and
#     says nothing when all are there; it refuses a word that is no purpose;
#   - on a busy machine, set-up waits for another package manager's lock
#     (the lists' or dpkg's), says so in one line naming the holder, and
#     goes on once it is let go, or names the holder when the wait is over;
#     after an interrupted dpkg, and without the network, it says in one
#     line what is wrong, having installed nothing; it downloads everything
#     before it installs;
#   - a second scripts/run in the same tree waits for the first's build.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
holders=()
trap '((${#holders[@]} == 0)) || kill "${holders[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The tools the scripts use besides the stand-ins, and nothing else (no
# real cargo, apt or cmake can be reached).
mkdir -p "$work/bin"
for tool in bash env dirname sort head awk cat chmod mkdir rm sed grep tr mktemp cp tail timeout sleep flock; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
# python3 itself, not a wrapper that looks for it on the PATH (pyenv's).
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$work/bin/python3"
# Real CMake, for the configures of cmake/CrateSources.cmake, apart.
mkdir -p "$work/cmake"
for tool in cmake ninja; do
  ln -s "$(command -v "$tool")" "$work/cmake/$tool"
done

# A machine: a copy of the scripts, stand-ins, a home without cargo, a
# plain user (uid 1000) with sudo.
# machine NAME: fresh stand-ins under $work/NAME.
machine() {
  m="$work/$1"
  mkdir -p "$m/repo/scripts/lib" "$m/repo/build" "$m/repo/deps/luau" "$m/stubs" "$m/path" "$m/home"
  cp "$repo/scripts/run" "$repo/scripts/setup" "$repo/scripts/packages" "$repo/scripts/web" "$repo/scripts/test" \
    "$repo/scripts/package" "$m/repo/scripts/"
  cp "$repo/scripts/lib/debian-roots.sh" "$m/repo/scripts/lib/"
  printf '#!/bin/sh\necho "view ran" >>"%s/log"\n' "$m" >"$m/repo/build/view"
  # Nothing is installed, unless $m/installed says everything is, for this
  # machine's architecture, or $m/installed-arm64 says everything is for
  # arm64 alone, which a bare name also lists ("ii  arm64" for -W NAME, as
  # for -W NAME:arm64). Printed as set-up asks: status, then architecture.
  cat >"$m/stubs/dpkg-query" <<STUB
#!/bin/sh
[ -e "$m/installed" ] && echo 'ii  amd64' && exit 0
[ -e "$m/installed-arm64" ] && echo 'ii  arm64' && exit 0
exit 1
STUB
  # dpkg: this machine is amd64 (dpkg_stub adds foreign architectures);
  # --audit lists what $m/audit says is unfinished.
  printf '#!/bin/sh\n[ "$1" = --print-architecture ] && echo amd64 && exit 0\n[ "$1" = --audit ] && cat "%s/audit" 2>/dev/null; [ "$1" = --audit ] && exit 0\nexit 2\n' "$m" >"$m/stubs/dpkg"
  # apt-get: as a busy or broken machine's, when told so by
  #   $m/holders, lines "PID LOCK COMMAND": while PID runs, COMMAND
  #     (update or install) cannot get LOCK, and says who holds it;
  #   $m/interrupted: any install is refused, as after an interrupted dpkg
  #     whose journal is left;
  #   $m/offline: no network: update warns and succeeds, a download fails
  #     for every package, or finds none when $m/no-lists is there too.
  cat >"$m/stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$*" >>"$m/log"
echo "\${DEBIAN_FRONTEND:-unset} \$*" >>"$m/apt-env"
command=update
case " \$* " in *" install "*) command=install;; esac
if [ -f "$m/holders" ]; then
  while read -r pid lock held; do
    if [ "\$held" = "\$command" ] && kill -0 "\$pid" 2>/dev/null; then
      echo "E: Could not get lock \$lock. It is held by process \$pid (apt-get)" >&2
      echo "E: Unable to lock \$lock" >&2
      exit 100
    fi
  done <"$m/holders"
fi
if [ \$command = install ] && [ -f "$m/interrupted" ]; then
  echo "E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the problem. " >&2
  exit 100
fi
if [ -f "$m/offline" ]; then
  if [ \$command = update ]; then
    echo "W: Failed to fetch http://deb.debian.org/debian/dists/trixie/InRelease  Temporary failure resolving 'deb.debian.org'" >&2
    echo "W: Some index files failed to download. They have been ignored, or old ones used instead." >&2
    exit 0
  fi
  for package in \$*; do
    case \$package in -*|install|*=*) continue;; esac
    if [ -f "$m/no-lists" ]; then
      echo "E: Unable to locate package \$package" >&2
    else
      echo "E: Failed to fetch http://deb.debian.org/debian/pool/main/x/\$package/\${package}_1.0-1_amd64.deb  Temporary failure resolving 'deb.debian.org'" >&2
    fi
  done
  [ -f "$m/no-lists" ] || echo "E: Some files failed to download" >&2
  exit 100
fi
# Installing Debian's cargo puts a cargo of the offered version on the PATH
# (a download alone does not).
case " \$* " in *" --download-only "*) ;; *" install "*" cargo "* | *" install "*" cargo-web "*)
  printf '#!/bin/sh\ncase "\$1" in --version) echo "cargo %s (debian)";; *) echo "debian cargo \$*" >>"$m/log";; esac\n' "\$(cat "$m/offered")" >"$m/stubs/cargo"
  chmod +x "$m/stubs/cargo";;
esac
STUB
  # apt-cache policy PACKAGE: the version in candidate-PACKAGE, else in
  # candidate.
  cat >"$m/stubs/apt-cache" <<STUB
#!/bin/sh
echo "\$2:"
echo "  Installed: (none)"
if [ -f "$m/candidate-\$2" ]; then
  echo "  Candidate: \$(cat "$m/candidate-\$2")"
else
  echo "  Candidate: \$(cat "$m/candidate")"
fi
STUB
  printf '#!/bin/sh\necho "cmake $*" >>"%s/log"\n' "$m" >"$m/stubs/cmake"
  # sudo's env_reset: the command gets a PATH, and what sudo's command line
  # sets (sudo VAR=value command), nothing else.
  printf '#!/bin/sh\necho "sudo $*" >>"%s/log"\nexec env -i PATH="$PATH" "$@"\n' "$m" >"$m/stubs/sudo"
  printf '#!/bin/sh\ncat "%s/uid"\n' "$m" >"$m/stubs/id"
  echo 1000 >"$m/uid"
  echo "(none)" >"$m/candidate"
  chmod +x "$m/repo/build/view" "$m/stubs/"*
}
# fake_cargo PATH VERSION: a cargo that says VERSION and logs what it is
# asked. One older than 1.85 cannot read the pinned lock file, as a real one;
# a new one tells where the crate's sources are.
fake_cargo() {
  mkdir -p "$(dirname "$1")"
  local fetch='echo "%s $*" >>"%s/log"'
  if [[ $(printf '%s\n' 1.85 "$2" | sort -V | head -n 1) != 1.85 ]]; then
    fetch+='; echo "error: lock file version 4 requires -Znext-lockfile-bump" >&2; exit 101'
  fi
  printf '#!/bin/sh\ncase "$1" in\n  --version) echo "cargo %s (0000000 2026-01-01)";;\n  fetch) '"$fetch"';;\n  metadata) echo "{\\"packages\\": [{\\"name\\": \\"luau0-src\\", \\"manifest_path\\": \\"/cache/luau0-src/Cargo.toml\\"}]}";;\n  *) echo "%s $*" >>"%s/log";;\nesac\n' \
    "$2" "$1" "$m" "$1" "$m" >"$1"
  chmod +x "$1"
}
# play: scripts/run on the machine; its status, stdout+stderr in $m/out.
play() {
  set +e
  env -i HOME="$m/home" PATH="$m/stubs:$m/path:$work/bin" ${VIEW_SETUP_ONLY:+VIEW_SETUP_ONLY=$VIEW_SETUP_ONLY} \
    bash "$m/repo/scripts/run" >"$m/out" 2>&1
  status=$?
  set -e
  touch "$m/log"
}
# The packages apt-get was asked to install, one a line, sorted.
asked() { awk '$2 == "install" && !/ --download-only / { for (i = 3; i <= NF; i++) if ($i !~ /^-/) print $i }' "$m/log" | sort; }

source "$repo/scripts/packages"
expected=$(printf '%s\n' "${run[@]}" | sort)
# list_of PURPOSE...: the packages apt is asked for by their lists, one a
# line, sorted (PACKAGE@COMMAND where COMMAND is missing: PACKAGE).
list_of() {
  local purpose entry
  for purpose in "$@"; do
    declare -n entries=$purpose
    for entry in "${entries[@]}"; do
      echo "${entry%@*}"
    done
    unset -n entries
  done | sort
}
# What a player never needs: every other purpose's list.
other_purposes=()
for purpose in "${purposes[@]}"; do
  [[ $purpose == run ]] || other_purposes+=("$purpose")
done
others=$(list_of "${other_purposes[@]}" | sort -u)

# 1. A new cargo on the PATH: the run list, nothing else; Luau fetched with it.
machine fresh
fake_cargo "$m/stubs/cargo" 1.95.0
play
[[ $status == 0 ]] || fail "fresh: scripts/run exited $status: $(cat "$m/out")"
[[ "$(asked)" == "$expected" ]] || fail "fresh: asked for $(asked | tr '\n' ' '), not the run list $(tr '\n' ' ' <<<"$expected")"
extra=$(comm -12 <(asked) <(echo "$others"))
[[ -z "$extra" ]] || fail "fresh: asked for packages of other purposes: $extra"
grep -q "$m/stubs/cargo fetch --locked" "$m/log" || fail "fresh: cargo fetch was not run: $(cat "$m/log")"
grep -q "cmake --preset run" "$m/log" || fail "fresh: not configured with the run preset: $(cat "$m/log")"
grep -q "view ran" "$m/log" || fail "fresh: the program was not started"
# Everything is downloaded before anything is installed.
downloaded=$(grep -n '^apt-get .*install .*--download-only ' "$m/log" | head -n 1 | cut -d: -f1 || true)
installed=$(grep -n '^apt-get .*install ' "$m/log" | grep -v -- '--download-only' | head -n 1 | cut -d: -f1 || true)
[[ -n $downloaded && -n $installed && $downloaded -lt $installed ]] ||
  fail "fresh: not downloaded first, then installed: $(grep '^apt-get' "$m/log")"

# ... and with VIEW_SETUP_ONLY=1, the same set-up and nothing after it.
machine setup-only
fake_cargo "$m/stubs/cargo" 1.95.0
VIEW_SETUP_ONLY=1 play
[[ $status == 0 ]] || fail "setup-only: scripts/run exited $status: $(cat "$m/out")"
[[ "$(asked)" == "$expected" ]] || fail "setup-only: asked for $(asked | tr '\n' ' '), not the run list"
grep -q "$m/stubs/cargo fetch --locked" "$m/log" || fail "setup-only: cargo fetch was not run: $(cat "$m/log")"
! grep -q "^cmake \|^view ran" "$m/log" || fail "setup-only: went on past the set-up: $(cat "$m/log")"

# 2. Too old on the PATH, new in ~/.cargo/bin: that one.
machine home
fake_cargo "$m/stubs/cargo" 1.65.0
fake_cargo "$m/home/.cargo/bin/cargo" 1.85.0
play
[[ $status == 0 ]] || fail "home: exited $status: $(cat "$m/out")"
grep -q "$m/home/.cargo/bin/cargo fetch" "$m/log" || fail "home: ~/.cargo/bin/cargo not used: $(cat "$m/log")"
! grep -q "$m/stubs/cargo fetch" "$m/log" || fail "home: the old cargo was used"
! asked | grep -qx cargo || fail "home: Debian's cargo was installed although one was there"

# 3. No cargo, Debian offers 1.85 (Debian 13): Debian's cargo, then on.
machine debian13
echo "1.85.0+dfsg1-1" >"$m/candidate"
echo "1.85.0" >"$m/offered"
play
[[ $status == 0 ]] || fail "debian13: exited $status: $(cat "$m/out")"
asked | grep -qx cargo || fail "debian13: Debian's cargo not installed: $(cat "$m/log")"
grep -q "debian cargo fetch" "$m/log" || fail "debian13: Debian's cargo not used for the fetch: $(cat "$m/log")"

# 4. No cargo, Debian offers 0.66 (Debian 12, cargo 1.65): one line, rustup, no build.
machine debian12
echo "0.66.0+ds1-1" >"$m/candidate"
fake_cargo "$m/stubs/cargo" 1.84.1
play
[[ $status != 0 ]] || fail "debian12: scripts/run went on without a usable cargo"
! asked | grep -qx cargo || fail "debian12: Debian's too old cargo was installed"
message=$(grep -v '^setup: installing ' "$m/out" || true)
[[ $(wc -l <<<"$message") == 1 && "$message" == *rustup* && "$message" == *1.85* ]] ||
  fail "debian12: expected one line naming cargo 1.85 and rustup, got: $message"
! grep -q "^cmake \|^view ran" "$m/log" || fail "debian12: built or started without cargo"

# 5. No cargo; Debian offers 0.66 as cargo and 1.85 as cargo-web (Debian 12
#    with its newer cargo for building browsers): cargo-web, then on.
machine debian12web
echo "0.66.0+ds1-1" >"$m/candidate"
echo "1.85.0+dfsg3-1~deb12u3" >"$m/candidate-cargo-web"
echo "1.85.0" >"$m/offered"
play
[[ $status == 0 ]] || fail "debian12web: exited $status: $(cat "$m/out")"
asked | grep -qx cargo-web || fail "debian12web: cargo-web not installed: $(cat "$m/log")"
! asked | grep -qx cargo || fail "debian12web: Debian's too old cargo was installed"
grep -q "debian cargo fetch" "$m/log" || fail "debian12web: cargo-web's cargo not used for the fetch: $(cat "$m/log")"
grep -q "view ran" "$m/log" || fail "debian12web: the program was not started"

# 6. apt-get asks no questions: DEBIAN_FRONTEND reaches it through sudo,
#    which resets the environment, and as root, where there is no sudo.
#    machine | uid | sudo
for case in "user-sudo 1000 yes" "root-nosudo 0 no"; do
  read -r name uid sudo <<<"$case"
  machine "$name"
  echo "$uid" >"$m/uid"
  [[ $sudo == yes ]] || rm "$m/stubs/sudo"
  fake_cargo "$m/path/cargo" 1.90.0
  play
  [[ $status == 0 ]] || fail "$name: exited $status: $(cat "$m/out")"
  touch "$m/apt-env"
  grep -q ' install ' "$m/apt-env" || fail "$name: apt-get install was not run: $(cat "$m/log")"
  wrong=$(grep -v '^noninteractive ' "$m/apt-env" || true)
  [[ -z "$wrong" ]] || fail "$name: apt-get ran without DEBIAN_FRONTEND=noninteractive: $wrong"
  if [[ $sudo == yes ]]; then
    grep -q '^sudo .*apt-get install' "$m/log" || fail "$name: apt-get install not run through sudo: $(cat "$m/log")"
  else
    ! grep -q '^sudo ' "$m/log" || fail "$name: sudo used as root"
  fi
done

# 7. A plain user without sudo: one line that says what to install as root,
#    or to get cargo with rustup; nothing is tried, nothing built.
#    machine | packages installed | a cargo on the PATH | Debian's candidate | the line names
run_list=${run[*]}
nosudo_cases=(
  "nosudo-packages|no|1.90.0|(none)|apt-get install --no-install-recommends $run_list"
  "nosudo-debian13-cargo|yes|none|1.85.0+dfsg1-1|apt-get install --no-install-recommends cargo;rustup"
  "nosudo-debian12-cargo|yes|none|0.66.0+ds1-1|1.85;rustup"
  "nosudo-both|no|none|0.66.0+ds1-1|apt-get install --no-install-recommends $run_list;1.85;rustup"
)
for case in "${nosudo_cases[@]}"; do
  IFS='|' read -r name installed cargo candidate names <<<"$case"
  machine "$name"
  rm "$m/stubs/sudo"
  [[ $installed == no ]] || touch "$m/installed"
  [[ $cargo == none ]] || fake_cargo "$m/path/cargo" "$cargo"
  echo "$candidate" >"$m/candidate"
  play
  [[ $status != 0 && $status != 127 ]] || fail "$name: exited $status: $(cat "$m/out")"
  [[ $(wc -l <"$m/out") == 1 && "$(cat "$m/out")" == "setup: "* ]] ||
    fail "$name: expected one setup: line, got: $(cat "$m/out")"
  ! grep -q 'not found' "$m/out" || fail "$name: a command was missing: $(cat "$m/out")"
  IFS=';' read -ra parts <<<"$names"
  for part in "${parts[@]}"; do
    [[ "$(cat "$m/out")" == *"$part"* ]] || fail "$name: the line does not say \"$part\": $(cat "$m/out")"
  done
  if [[ $names != *apt-get* ]]; then
    ! grep -q 'apt-get install' "$m/out" || fail "$name: told to apt-get what Debian cannot give: $(cat "$m/out")"
  fi
  ! grep -q '^apt-get \|^cmake \|^view ran\| fetch ' "$m/log" || fail "$name: went on without root: $(cat "$m/log")"
done

# 8. Two cargos: scripts/run hands set-up's choice to CMake, and a real
#    configure of cmake/CrateSources.cmake takes the same one whether it is
#    given it or configured by hand (HOME and PATH as the machine's).
#    machine | cargo version at each place (PATH entries in order, then ~/.cargo/bin) | the one taken
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(crate_sources NONE)
include("$repo/cmake/CrateSources.cmake")
view_crate_sources(luau0-src "\${CMAKE_CURRENT_SOURCE_DIR}/Cargo.toml" _sources)
message(STATUS "cargo=\${CARGO_EXECUTABLE} sources=\${_sources}")
EOF
touch "$work/project/Cargo.toml"
two_cargo_cases=(
  "new-path-old-home|path/cargo=1.90.0 home/.cargo/bin/cargo=1.80.0|path/cargo"
  "old-path-new-home|path/cargo=1.65.0 home/.cargo/bin/cargo=1.85.0|home/.cargo/bin/cargo"
  "old-then-new-path|path/cargo=1.84.1 later/cargo=1.88.0 home/.cargo/bin/cargo=1.70.0|later/cargo"
)
for case in "${two_cargo_cases[@]}"; do
  IFS='|' read -r name places taken <<<"$case"
  machine "$name"
  for place in $places; do
    fake_cargo "$m/${place%%=*}" "${place#*=}"
  done
  set +e
  env -i HOME="$m/home" PATH="$m/stubs:$m/path:$m/later:$work/bin" bash "$m/repo/scripts/run" >"$m/out" 2>&1
  status=$?
  set -e
  [[ $status == 0 ]] || fail "$name: scripts/run exited $status: $(cat "$m/out")"
  grep -q "^$m/$taken fetch" "$m/log" || fail "$name: set-up did not fetch with $taken: $(cat "$m/log")"
  grep -q "^cmake .*-DCARGO_EXECUTABLE=$m/$taken\( \|$\)" "$m/log" ||
    fail "$name: scripts/run did not hand $taken to CMake: $(grep '^cmake' "$m/log")"
  # scripts/web, as root: the crates of SDL and Luau are fetched with the
  # same cargo, and with no other. The stand-in's cache has no sources, so
  # it stops there, before any root is made.
  : >"$m/log"
  echo 0 >"$m/uid"
  set +e
  env -i HOME="$m/home" PATH="$m/stubs:$m/path:$m/later:$work/bin" bash "$m/repo/scripts/web" >"$m/out" 2>&1
  status=$?
  set -e
  grep -q "no SDL or Luau sources" "$m/out" || fail "$name: scripts/web did not get as far as the crates: $(cat "$m/out")"
  for crate in sdl luau; do
    grep -q "^$m/$taken fetch --locked --quiet --manifest-path $m/repo/deps/$crate/Cargo.toml$" "$m/log" ||
      fail "$name: scripts/web did not fetch deps/$crate with $taken: $(cat "$m/log")"
  done
  others_used=$(grep " fetch " "$m/log" | grep -v "^$m/$taken " || true)
  [[ -z "$others_used" ]] || fail "$name: scripts/web used another cargo: $others_used"
  for how in by-hand given; do
    given=()
    [[ $how == by-hand ]] || given=(-DCARGO_EXECUTABLE="$m/$taken")
    set +e
    env -i HOME="$m/home" PATH="$m/path:$m/later:$work/bin:$work/cmake" \
      cmake -S "$work/project" -B "$m/configure-$how" -G Ninja "${given[@]}" >"$m/configure-$how.out" 2>&1
    status=$?
    set -e
    [[ $status == 0 ]] || fail "$name: configure $how exited $status: $(cat "$m/configure-$how.out")"
    grep -q -- "-- cargo=$m/$taken sources=/cache/luau0-src$" "$m/configure-$how.out" ||
      fail "$name: configure $how did not take $taken: $(cat "$m/configure-$how.out")"
  done
done

# 9. scripts/setup arm64, with dpkg lacking the architecture, then having it.
# set_up PURPOSE...: scripts/setup on the machine; its status, output in $m/out.
set_up() {
  set +e
  env -i HOME="$m/home" PATH="$m/stubs:$m/path:$work/bin" bash "$m/repo/scripts/setup" "$@" >"$m/out" 2>&1
  status=$?
  set -e
  touch "$m/log"
}
# A dpkg that knows the foreign architectures listed in $m/foreign.
dpkg_stub() {
  : >"$m/foreign"
  cat >"$m/stubs/dpkg" <<STUB
#!/bin/sh
case "\$1" in
  --print-architecture) echo amd64;;
  --print-foreign-architectures) cat "$m/foreign";;
  --add-architecture) echo "dpkg \$*" >>"$m/log"; echo "\$2" >>"$m/foreign";;
  *) exit 2;;
esac
STUB
  chmod +x "$m/stubs/dpkg"
}
machine arm64
dpkg_stub
fake_cargo "$m/path/cargo" 1.95.0
set_up arm64
[[ $status == 0 ]] || fail "arm64: scripts/setup arm64 exited $status: $(cat "$m/out")"
added=$(grep -n '^dpkg --add-architecture arm64$' "$m/log" | cut -d: -f1 || true)
update=$(grep -n '^apt-get update' "$m/log" | head -n 1 | cut -d: -f1 || true)
[[ -n "$added" ]] || fail "arm64: the architecture was not added: $(cat "$m/log")"
[[ -n "$added" && -n "$update" && $added -lt $update ]] ||
  fail "arm64: apt-get update did not come after adding the architecture: $(cat "$m/log")"
expected_arm64=$(printf '%s\n' "${run[@]}" "${arm64[@]}" | sort)
[[ "$(asked)" == "$expected_arm64" ]] || fail "arm64: asked for $(asked | tr '\n' ' ')"
# A package of the arm64 list named for that architecture (NAME:arm64).
foreign_package=$(printf '%s\n' "${arm64[@]}" | grep -m 1 ':arm64$')
asked | grep -qxF "$foreign_package" || fail "arm64: $foreign_package not asked for"
: >"$m/log"
set_up arm64
[[ $status == 0 ]] || fail "arm64, again: exited $status: $(cat "$m/out")"
! grep -q '^dpkg --add-architecture' "$m/log" || fail "arm64, again: the architecture was added twice"
[[ $(grep -cx arm64 "$m/foreign") == 1 ]] || fail "arm64, again: dpkg lists arm64 $(grep -cx arm64 "$m/foreign") times"
# Without sudo: the one line says to add the architecture first.
machine arm64-nosudo
dpkg_stub
rm "$m/stubs/sudo"
fake_cargo "$m/path/cargo" 1.95.0
set_up arm64
[[ $status != 0 ]] || fail "arm64-nosudo: went on without root"
grep -qF "as root, run dpkg --add-architecture arm64 && apt-get update && apt-get install " "$m/out" &&
  grep -qF "$foreign_package" "$m/out" ||
  fail "arm64-nosudo: the line does not say to add the architecture first: $(cat "$m/out")"
! grep -q '^dpkg --add-architecture' "$m/log" || fail "arm64-nosudo: the architecture was added without root"

# 10. Another architecture's packages do not stand in for this machine's:
#     with everything installed for arm64 alone (as scripts/setup arm64
#     leaves libbenchmark-dev:arm64), scripts/run asks for the whole run
#     list, and scripts/setup arm64 for every bare name of its lists but for
#     none of the NAME:arm64 ones.
machine foreign
dpkg_stub
echo arm64 >"$m/foreign"
touch "$m/installed-arm64"
fake_cargo "$m/path/cargo" 1.95.0
play
[[ $status == 0 ]] || fail "foreign: scripts/run exited $status: $(cat "$m/out")"
[[ "$(asked)" == "$expected" ]] ||
  fail "foreign: asked for $(asked | tr '\n' ' '), not the run list: arm64's packages counted as this machine's"
: >"$m/log"
set_up arm64
expected_native=$(printf '%s\n' "${run[@]}" "${arm64[@]}" | grep -v : | sort)
[[ "$(asked)" == "$expected_native" ]] || fail "foreign, arm64: asked for $(asked | tr '\n' ' ')"

# 11. PACKAGE@COMMAND (npm@npm in the web list): PACKAGE is asked for only
#     where COMMAND is not already there (NodeSource's nodejs has its own
#     npm, which Debian's npm package would conflict with). The first such
#     entry of the lists, and its purpose's set-up.
#     machine | COMMAND on the PATH | PACKAGE asked for
at_entry="" at_purpose=""
for purpose in "${purposes[@]}"; do
  declare -n entries=$purpose
  for entry in "${entries[@]}"; do
    [[ -z $at_entry && $entry == *@* ]] && at_entry=$entry at_purpose=$purpose
  done
  unset -n entries
done
[[ -n $at_entry ]] || fail "no list of scripts/packages has a PACKAGE@COMMAND entry"
at_package=${at_entry%@*} at_command=${at_entry#*@}
for case in "command-none|no|yes" "command-there|yes|no"; do
  [[ -n $at_entry ]] || break
  IFS='|' read -r name there wanted <<<"$case"
  machine "$name"
  fake_cargo "$m/path/cargo" 1.95.0
  [[ $there == no ]] || printf '#!/bin/sh\n' >"$m/path/$at_command"
  chmod +x "$m/path/"*
  set_up "$at_purpose"
  [[ $status == 0 ]] || fail "$name: scripts/setup $at_purpose exited $status: $(cat "$m/out")"
  asked | grep -qxF "$at_package" && got=yes || got=no
  [[ $got == "$wanted" ]] || fail "$name: $at_package asked for: $got, not $wanted"
  ! asked | grep -q @ || fail "$name: a name with its command went to apt: $(asked | tr '\n' ' ')"
done

# 12. The purposes: each has its package list and its programs (an empty
#     list is one), `scripts/setup PURPOSE` asks for run's list and its own
#     on a machine that has nothing, and any other word is refused in one
#     line that names every purpose, with nothing asked.
purpose_line=${purposes[*]}
purpose_line="setup: no such purpose: nope (${purpose_line// /, })"
for purpose in "${purposes[@]}" nope; do
  machine "purpose-$purpose"
  dpkg_stub
  fake_cargo "$m/path/cargo" 1.95.0
  if [[ $purpose == nope ]]; then
    set_up nope
    [[ $status == 2 && $(cat "$m/out") == "$purpose_line" ]] ||
      fail "purpose nope: status $status, said \"$(cat "$m/out")\", not 2 and \"$purpose_line\""
    [[ ! -s $m/log ]] || fail "purpose nope: went on: $(cat "$m/log")"
    continue
  fi
  for list in "$purpose" "${purpose}_programs"; do
    [[ $(declare -p "$list" 2>/dev/null) == "declare -a $list"* ]] ||
      fail "purpose $purpose: scripts/packages has no array $list"
  done
  set_up "$purpose"
  [[ $status == 0 ]] || fail "purpose $purpose: scripts/setup $purpose exited $status: $(cat "$m/out")"
  lists=(run "$purpose")
  [[ $purpose != run ]] || lists=(run)
  [[ "$(asked)" == "$(list_of "${lists[@]}")" ]] ||
    fail "purpose $purpose: asked for $(asked | tr '\n' ' '), not run's list and $purpose's"
done
# scripts/test SUITE and scripts/package, set-up only: the purposes of
# SUITE's row (suites not named there are the default build's), and
# package_purposes.
#   machine | the script and its arguments | the purposes it sets up
setup_runs=()
for suite in "${!test_suites[@]}" debug; do
  setup_runs+=("test-$suite|test $suite|${test_suites[$suite]:-${test_suites[default]}}")
done
setup_runs+=("package|package|${package_purposes[*]}")
for entry in "${setup_runs[@]}"; do
  IFS='|' read -r name command wanted <<<"$entry"
  read -ra command <<<"$command"
  read -ra wanted <<<"$wanted"
  machine "$name"
  dpkg_stub
  fake_cargo "$m/path/cargo" 1.95.0
  for purpose in "${wanted[@]}"; do
    [[ " ${purposes[*]} " == *" $purpose "* ]] || fail "$name: $purpose is no purpose"
  done
  set +e
  env -i HOME="$m/home" PATH="$m/stubs:$m/path:$work/bin" VIEW_SETUP_ONLY=1 \
    bash "$m/repo/scripts/${command[0]}" "${command[@]:1}" >"$m/out" 2>&1
  status=$?
  set -e
  touch "$m/log"
  [[ $status == 0 ]] || fail "$name: scripts/${command[*]} exited $status: $(cat "$m/out")"
  [[ "$(asked)" == "$(list_of run "${wanted[@]}")" ]] ||
    fail "$name: asked for $(asked | tr '\n' ' '), not the lists of run ${wanted[*]}"
done

# 13. scripts/need PURPOSE...: run's programs and each PURPOSE's, from the
#     scripts/packages beside it (here one of its own): a missing program is
#     named, with the set-up that installs it; nothing is said when all are
#     there; a word that is no purpose, or none, is refused.
#     purposes | run-tool on the PATH | status | what it says
mkdir -p "$work/need/scripts" "$work/need/bin"
cp "$repo/scripts/need" "$work/need/scripts/"
cat >"$work/need/scripts/packages" <<EOF
purposes=(run present one two file)
run_programs=(run-tool)
present_programs=(bash sed)
one_programs=(bash no-such-tool)
two_programs=(no-such-tool bash /no/such/path)
file_programs=("$repo/scripts/packages")
EOF
printf '#!/bin/sh\n' >"$work/need/bin/run-tool"
chmod +x "$work/need/bin/run-tool"
need_cases=(
  "present|yes|0|"
  "present|no|1|need: run-tool is missing: scripts/setup present installs it"
  "one|yes|1|need: no-such-tool is missing: scripts/setup one installs it"
  "two|yes|1|need: no-such-tool, /no/such/path are missing: scripts/setup two installs them"
  "present two|no|1|need: run-tool, no-such-tool, /no/such/path are missing: scripts/setup present two installs them"
  "file|yes|1|need: $repo/scripts/packages is missing: scripts/setup file installs it"
  "present nope|yes|2|need: no such purpose: nope (run, present, one, two, file)"
  "|yes|2|usage: scripts/need PURPOSE... (run, present, one, two, file)"
)
for case in "${need_cases[@]}"; do
  IFS='|' read -r asked_for there expected_status expected_line <<<"$case"
  path=$work/bin
  [[ $there == no ]] || path+=":$work/need/bin"
  set +e
  # shellcheck disable=SC2086
  said=$(env -i PATH="$path" bash "$work/need/scripts/need" $asked_for 2>&1)
  status=$?
  set -e
  [[ $status == "$expected_status" && $said == "$expected_line" ]] ||
    fail "need $asked_for (run-tool there: $there): status $status, said \"$said\""
done
# The real declarations: every purpose's programs are read (on this bare
# PATH most are missing, and said so).
for purpose in "${purposes[@]}"; do
  set +e
  said=$(env -i PATH="$work/bin" bash "$repo/scripts/need" "$purpose" 2>&1)
  status=$?
  set -e
  [[ $status == 1 && $said == "need: "*" missing: scripts/setup $purpose installs "* ]] ||
    fail "need $purpose, on a bare PATH: status $status, said \"$said\""
done

# 14. A machine busy with its own packages, or left broken by them. Set-up
#     waits for another package manager's lock, says so in one line and goes
#     on once it is let go; or ends with one line that says what is wrong
#     and what to do, having installed nothing (downloads come first).
#     The machine's state is made by files in $m (the apt-get stand-in's):
#     holder-update / holder-install: a process (ended when set-up says it
#     waits for it, or never) holds the lock that apt-get update / install
#     needs;
#     audit: dpkg --audit lists an unfinished package; interrupted: apt-get
#     refuses to install (dpkg's journal left); offline: no network;
#     no-lists: and no package lists; installed: every package is there;
#     cargo-1.85: Debian offers cargo 1.85, the one package set-up wants
#     where everything else is installed and no cargo is.
#     The wait is VIEW_SETUP_LOCK_WAIT as given: decimal whatever its zeros,
#     up to a day, and anything else refused before apt is asked anything.
#     PID1, PID2 are the holders' process ids, RUN the run list, N its length.
#     machine | state | cargo | wait (s) | holder ended | status | set-up's lines (^ between), but "installing"
wait_refused="setup: VIEW_SETUP_LOCK_WAIT is a whole number of seconds from 0 to 86400, not"
busy_cases=(
  "lists-held|holder-update|yes|1|no|1|setup: waiting up to 1 second for apt-get (process PID1), which holds /var/lib/apt/lists/lock^setup: apt-get (process PID1) still holds /var/lib/apt/lists/lock after 1 second: run this again once it is done"
  "dpkg-held|holder-install|yes|1|no|1|setup: waiting up to 1 second for apt-get (process PID1), which holds /var/lib/dpkg/lock-frontend^setup: apt-get (process PID1) still holds /var/lib/dpkg/lock-frontend after 1 second: run this again once it is done"
  "lists-let-go|holder-update|yes|60|yes|0|setup: waiting up to 1 minute for apt-get (process PID1), which holds /var/lib/apt/lists/lock"
  "dpkg-let-go|holder-install|yes|600|yes|0|setup: waiting up to 10 minutes for apt-get (process PID1), which holds /var/lib/dpkg/lock-frontend"
  "both-let-go|holder-update holder-install|yes|60|yes|0|setup: waiting up to 1 minute for apt-get (process PID1), which holds /var/lib/apt/lists/lock^setup: waiting up to 1 minute for apt-get (process PID2), which holds /var/lib/dpkg/lock-frontend"
  "audit|audit|yes|60|no|1|setup: dpkg was interrupted and left packages unfinished: as root, run dpkg --configure -a, then this again"
  "journal|interrupted|yes|60|no|1|setup: dpkg was interrupted and left packages unfinished: as root, run dpkg --configure -a, then this again"
  "wait-leading-zero|holder-update|yes|08|yes|0|setup: waiting up to 8 seconds for apt-get (process PID1), which holds /var/lib/apt/lists/lock"
  "wait-octal-looking|holder-install|yes|010|yes|0|setup: waiting up to 10 seconds for apt-get (process PID1), which holds /var/lib/dpkg/lock-frontend"
  "wait-zeros|holder-update|yes|0000000000000000000000600|yes|0|setup: waiting up to 10 minutes for apt-get (process PID1), which holds /var/lib/apt/lists/lock"
  "wait-a-day|holder-update|yes|86400|yes|0|setup: waiting up to 1440 minutes for apt-get (process PID1), which holds /var/lib/apt/lists/lock"
  "wait-none|holder-update|yes|0|no|1|setup: apt-get (process PID1) still holds /var/lib/apt/lists/lock after 0 seconds: run this again once it is done"
  "wait-past-a-day||yes|86401|no|2|$wait_refused 86401"
  "wait-wraps||yes|18446744073709551615|no|2|$wait_refused 18446744073709551615"
  "wait-negative||yes|-1|no|2|$wait_refused -1"
  "offline|offline|yes|60|no|1|setup: could not fetch RUN (N files: Temporary failure resolving 'deb.debian.org'); nothing was installed"
  "offline-one-file|offline installed cargo-1.85|none|60|no|1|setup: could not fetch cargo (1 file: Temporary failure resolving 'deb.debian.org'); nothing was installed"
  "offline-no-lists|offline no-lists|yes|60|no|1|setup: could not fetch the package lists for RUN (Temporary failure resolving 'deb.debian.org'); nothing was installed"
  "offline-no-cargo|offline no-lists installed|none|60|no|1|setup: cargo 1.85 or newer is needed for Luau's sources (this system offers none: its package lists could not be fetched, Temporary failure resolving 'deb.debian.org'); get it with rustup (https://rustup.rs), which puts it in ~/.cargo/bin"
)
for case in "${busy_cases[@]}"; do
  IFS='|' read -r name state cargo wait ended expected_status lines <<<"$case"
  machine "$name"
  [[ $cargo == none ]] || fake_cargo "$m/path/cargo" 1.95.0
  holders=()
  for file in $state; do
    case $file in
      holder-*)
        # Not on the test's own output, which ctest reads to its end.
        sleep 600 </dev/null >/dev/null 2>&1 &
        holders+=($!)
        lock=/var/lib/dpkg/lock-frontend
        [[ $file == holder-install ]] || lock=/var/lib/apt/lists/lock
        echo "$! $lock ${file#holder-}" >>"$m/holders"
        ;;
      audit) printf 'The following packages are only half configured, probably due to problems\n slowpost             slow\n' >"$m/audit" ;;
      cargo-1.85) echo "1.85.0+dfsg1-1" >"$m/candidate" && echo "1.85.0" >"$m/offered" ;;
      *) touch "$m/$file" ;;
    esac
  done
  # scripts/run, its lines read as they come: a holder is ended once
  # set-up says that it waits for it.
  : >"$m/out"
  set +e
  env -i HOME="$m/home" PATH="$m/stubs:$m/path:$work/bin" VIEW_SETUP_LOCK_WAIT="$wait" \
    bash "$m/repo/scripts/run" 2>&1 | while IFS= read -r line; do
      printf '%s\n' "$line" >>"$m/out"
      if [[ $ended == yes && $line =~ ^setup:\ waiting\ .*\(process\ ([0-9]+)\) ]]; then
        kill "${BASH_REMATCH[1]}"
      fi
    done
  status=${PIPESTATUS[0]}
  set -e
  touch "$m/log"
  for holder in "${holders[@]}"; do
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
  done
  expected_lines=$lines
  for i in "${!holders[@]}"; do
    expected_lines=${expected_lines//PID$((i + 1))/${holders[i]}}
  done
  expected_lines=${expected_lines//RUN/${run[*]}}
  expected_lines=${expected_lines//N files/${#run[@]} files}
  said=$(grep -v '^setup: installing ' "$m/out" || true)
  [[ $said == "${expected_lines//^/$'\n'}" ]] || fail "$name: set-up said: $said"
  [[ $status == "$expected_status" ]] || fail "$name: exited $status, not $expected_status"
  installs=$(grep '^apt-get .*install ' "$m/log" | grep -cv -- '--download-only' || true)
  if ((expected_status == 0)); then
    ((installs == 1)) || fail "$name: $installs installs, not 1: $(cat "$m/log")"
    grep -q "view ran" "$m/log" || fail "$name: the program was not started"
  else
    ((installs == 0)) || fail "$name: installed although set-up failed: $(cat "$m/log")"
    ! grep -q '^cmake \|^view ran' "$m/log" || fail "$name: went on: $(cat "$m/log")"
  fi
  if ((expected_status == 2)); then
    ! grep -q '^apt-get ' "$m/log" || fail "$name: apt was asked although the wait was refused: $(cat "$m/log")"
  fi
  if [[ $state == audit ]]; then
    ! grep -q '^apt-get .*install ' "$m/log" || fail "$name: downloaded although dpkg must be finished first: $(cat "$m/log")"
  fi
done

# 15. Two scripts/run at once in one tree: the second says in one line that
#     it waits for the first, and configures and builds only once the
#     first has built; both then start the program. The first's build
#     holds until the test lets it go (a fifo), and says when it has begun.
machine two-runs
touch "$m/installed"
fake_cargo "$m/path/cargo" 1.95.0
mkfifo "$m/begun" "$m/go" "$m/second-said"
cat >"$m/stubs/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"$m/log"
case "\$1" in --build) ;; *) exit 0;; esac
if mkdir "$m/first-build" 2>/dev/null; then
  echo begun >"$m/begun"
  read -r go <"$m/go"
  echo "first build done" >>"$m/log"
fi
STUB
env -i HOME="$m/home" PATH="$m/stubs:$m/path:$work/bin" bash "$m/repo/scripts/run" >"$m/first-out" 2>&1 &
first=$!
# Opened read and write, the fifos never block their opening: a run that
# ends early fails the test instead of hanging it.
exec 8<>"$m/begun" 9<>"$m/go"
read -r -t 60 begun <&8 || fail "two-runs: the first build did not begin"
env -i HOME="$m/home" PATH="$m/stubs:$m/path:$work/bin" bash "$m/repo/scripts/run" >"$m/second-said" 2>&1 &
second=$!
exec 7<"$m/second-said"
said=""
read -r -t 60 said <&7 || true
echo go >&9
cat <&7 >"$m/second-out"
exec 7<&- 8<&- 9>&-
wait "$first" && first_status=0 || first_status=$?
wait "$second" && second_status=0 || second_status=$?
[[ $said == "run: waiting for another scripts/run (process $first) to finish building in $m/repo/build" ]] ||
  fail "two-runs: the second said \"$said\", not that it waits for the first ($first)"
[[ $first_status == 0 && $second_status == 0 ]] ||
  fail "two-runs: exited $first_status and $second_status: $(cat "$m/first-out" "$m/second-out")"
[[ $(grep -c '^cmake \|^first build done$' "$m/log") == 5 &&
   $(grep -n '^first build done$' "$m/log" | cut -d: -f1) -lt $(grep -n '^cmake --preset run' "$m/log" | sed -n 2p | cut -d: -f1) ]] ||
  fail "two-runs: the second configured before the first had built: $(cat "$m/log")"
[[ $(grep -c '^view ran$' "$m/log") == 2 ]] || fail "two-runs: not started twice: $(cat "$m/log")"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "set-up of scripts/run: the run list only; cargo from the PATH, ~/.cargo/bin, Debian 13, Debian 12's cargo-web; else told to use rustup;"
echo "apt-get non-interactive; no sudo told in one line; CMake takes set-up's cargo; arm64 added to dpkg once, before apt reads its lists;"
echo "another architecture's package is not this machine's; VIEW_SETUP_ONLY stops after the set-up; every purpose set up from its list,"
echo "scripts/test's suites and scripts/package from their rows, any other word refused; scripts/need names what of its purposes' programs is missing;"
echo "a package manager's lock waited for, in one line, and its holder named; interrupted dpkg and no network each told in one line, with nothing installed;"
echo "downloads before installs; a second scripts/run in the tree waits for the first's build"
