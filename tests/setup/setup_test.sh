#!/usr/bin/env bash
# scripts/run's set-up on a machine that has nothing: stand-ins for
# dpkg-query (nothing is installed), apt-get and apt-cache (they record what
# is asked), cmake and cargo, on a PATH of their own, and a copy of the
# scripts whose build/view stand-in only says it ran. Checks that
#   - scripts/run asks apt for exactly the run list, and for no package of
#     any other purpose;
#   - a cargo new enough is taken from the PATH, else from ~/.cargo/bin, and
#     one that is too old is not;
#   - Debian's cargo is installed when its version is new enough (1.85 of
#     Debian 13), else Debian's cargo-web when that is (Debian 12 has both),
#     and when neither is (0.66, that is cargo 1.65), set-up stops with one
#     line that names rustup.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The tools the scripts use besides the stand-ins, and nothing else (no
# real cargo, apt or cmake can be reached).
mkdir -p "$work/bin"
for tool in bash env dirname id sort head awk cat chmod mkdir rm sed grep tr; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done

# A machine: a copy of the scripts, stand-ins, a home without cargo.
# machine NAME: fresh stand-ins under $work/NAME.
machine() {
  m="$work/$1"
  mkdir -p "$m/repo/scripts" "$m/repo/build" "$m/repo/deps/luau" "$m/stubs" "$m/home"
  cp "$repo/scripts/run" "$repo/scripts/setup" "$repo/scripts/packages" "$m/repo/scripts/"
  printf '#!/bin/sh\necho "view ran" >>"%s/log"\n' "$m" >"$m/repo/build/view"
  cat >"$m/stubs/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
  cat >"$m/stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$*" >>"$m/log"
# Installing Debian's cargo puts a cargo of the offered version on the PATH.
case " \$* " in *" install "*" cargo "* | *" install "*" cargo-web "*)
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
  printf '#!/bin/sh\nexec "$@"\n' >"$m/stubs/sudo"
  echo "(none)" >"$m/candidate"
  chmod +x "$m/repo/build/view" "$m/stubs/"*
}
# fake_cargo PATH VERSION: a cargo that says VERSION and logs what it is asked.
fake_cargo() {
  mkdir -p "$(dirname "$1")"
  printf '#!/bin/sh\ncase "$1" in --version) echo "cargo %s (0000000 2026-01-01)";; *) echo "%s $*" >>"%s/log";; esac\n' \
    "$2" "$1" "$m" >"$1"
  chmod +x "$1"
}
# play: scripts/run on the machine; its status, stdout+stderr in $m/out.
play() {
  set +e
  env -i HOME="$m/home" PATH="$m/stubs:$work/bin" bash "$m/repo/scripts/run" >"$m/out" 2>&1
  status=$?
  set -e
  touch "$m/log"
}
# The packages apt-get was asked to install, one a line, sorted.
asked() { awk '$2 == "install" { for (i = 3; i <= NF; i++) if ($i !~ /^-/) print $i }' "$m/log" | sort; }

source "$repo/scripts/packages"
expected=$(printf '%s\n' "${run[@]}" | sort)
# What a player never needs: every other purpose's list, and the tools that
# set-up once installed for everyone (whatever list they are in now).
others=$(printf '%s\n' "${test[@]}" "${bench[@]}" "${fuzz[@]}" "${package[@]}" \
  clang-19 llvm-19 libclang-rt-19-dev valgrind xvfb xdotool xauth x11-apps x11-utils \
  x11-xserver-utils libxtst-dev googletest libgtest-dev libbenchmark-dev | sort -u)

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

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "set-up of scripts/run: the run list only; cargo from the PATH, ~/.cargo/bin, Debian 13, Debian 12's cargo-web; else told to use rustup"
