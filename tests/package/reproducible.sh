#!/usr/bin/env bash
# Builds a package twice from one commit (default HEAD), in two fresh clones
# at different paths, one after the other, and checks that the two are byte
# for byte the same. On a difference it lists what differs inside them.
#   tests/package/reproducible.sh [COMMIT]
#                                 the Debian package (build-package/)
#   tests/package/reproducible.sh --preset arm64 [COMMIT]   the arm64 package
#                                 (build-arm64/), the program and the
#                                 package's files built alone
#   tests/package/reproducible.sh --preset windows [COMMIT]
#                                 the Windows zip (build-windows/), the
#                                 program alone
#   tests/package/reproducible.sh --preset web [COMMIT]
#                                 the page's zip (build-web/, scripts/web:
#                                 in its root, where the tree is always
#                                 /view), the page alone
#   tests/package/reproducible.sh --against FILE [...]
#                                 one fresh build, compared with FILE: a
#                                 package already built from the same commit
#                                 in another tree (CI's, by scripts/package,
#                                 scripts/test arm64, windows or web), at
#                                 another path and time
# The builds here never go through a compiler cache (ccache), whatever the
# caller's environment asks: each is the compiler's own work (CI's Windows
# tree goes through one: the zip must not tell).
set -euo pipefail
repo=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)
preset=package
against=""
while [[ ${1:-} == --* ]]; do
  case $1 in
    --preset) preset=$2; shift 2 ;;
    --against) against=$(realpath "$2"); shift 2 ;;
    *) echo "reproducible.sh: no such option: $1" >&2; exit 2 ;;
  esac
done
[[ -z $against || -f $against ]] || { echo "reproducible.sh: no package $against" >&2; exit 2; }
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
export CCACHE_DISABLE=1
# Each preset: the purposes it sets up, how a clone builds its package
# (build TREE), and the package's name in the clone.
case $preset in
  package)
    purposes=(package) package=build-package/*.deb
    build() {
      cmake --preset package -DVIEW_PACKAGE_TESTS=OFF -DCARGO_EXECUTABLE="$cargo" >/dev/null &&
        cmake --build --preset package >/dev/null && (cd build-package && cpack -G DEB >/dev/null)
    } ;;
  arm64)
    # The preset's suites are not built: what the package holds is the
    # program and the files the packaging directory makes.
    purposes=(package arm64) package=build-arm64/*.deb
    build() {
      cmake --preset arm64 -DVIEW_PACKAGE_TESTS=OFF -DVIEW_BUILD_TESTS=OFF -DVIEW_BUILD_BENCHMARKS=OFF \
          -DCARGO_EXECUTABLE="$cargo" >/dev/null &&
        cmake --build --preset arm64 --target view view_install_files >/dev/null &&
        (cd build-arm64 && cpack -G DEB >/dev/null)
    } ;;
  windows)
    purposes=(windows) package=build-windows/view-windows-x86_64.zip
    build() {
      cmake --preset windows -DVIEW_BUILD_TESTS=OFF -DVIEW_BUILD_BENCHMARKS=OFF \
          -DCARGO_EXECUTABLE="$cargo" >/dev/null &&
        cmake --build --preset windows >/dev/null && (cd build-windows && cpack -G ZIP >/dev/null)
    } ;;
  web)
    # The clone's own scripts/web, as CI's tree ran it; its closure compiler
    # is installed in the clone (tools/closure) from npm's cache.
    purposes=(web) package=build-web/view-web.zip
    build() { VIEW_WEB_TESTS=0 scripts/web package >/dev/null; } ;;
  *) echo "reproducible.sh: no package preset $preset (package, arm64, windows, web)" >&2; exit 2 ;;
esac
cargo=$("$repo/scripts/setup" "${purposes[@]}")
# cpack's Debian generator runs file and dpkg-shlibdeps; the packages are
# taken apart with ar and dpkg-deb, the zips with Python's zipfile.
"$repo/scripts/need" "${purposes[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nothing from the caller's environment decides the time stamps: the build
# takes them from the commit.
unset SOURCE_DATE_EPOCH
made=()
trees=("$work/first" "$work/second/at/another/depth")
if [[ -n $against ]]; then
  made=("$against")
  trees=("$work/second/at/another/depth")
fi
for tree in "${trees[@]}"; do
  mkdir -p "$(dirname "$tree")"
  git clone --quiet --no-checkout "$repo" "$tree"
  git -C "$tree" checkout --quiet --detach "$commit"
  (cd "$tree" && build)
  made+=("$(ls "$tree"/$package)")
  # cpack's SHA256SUMS beside it names it, with its sum.
  (cd "$(dirname "${made[-1]}")" && sha256sum --strict --quiet --check SHA256SUMS &&
    grep -q "^[0-9a-f]\{64\}  $(basename "${made[-1]}")\$" SHA256SUMS) ||
    { echo "reproducible: SHA256SUMS beside ${made[-1]} does not list it as it is" >&2; exit 1; }
  ((${#made[@]} == 2)) || sleep 2  # the second build starts at another second, whatever the first took
done

if cmp "${made[0]}" "${made[1]}"; then
  echo "reproducible: $(basename "${made[0]}") $(sha256sum <"${made[0]}" | cut -d' ' -f1), the same from both trees"
  exit 0
fi
echo "reproducible: the two packages differ"
for i in 0 1; do
  mkdir -p "$work/x$i/root"
  if [[ ${made[$i]} == *.zip ]]; then
    # Each entry's name, date, mode, system, method, sizes and extra field.
    python3 - "${made[$i]}" "$work/x$i/root" >"$work/x$i/contents" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, i.date_time, oct(i.external_attr >> 16), i.create_system, i.compress_type,
              i.compress_size, i.file_size, i.extra.hex())
    z.extractall(sys.argv[2])
PY
    (cd "$work/x$i/root" && find . -type f -exec sha256sum {} + | sort -k2) >"$work/x$i/sums"
  else
    (cd "$work/x$i" && ar x "${made[$i]}" && dpkg-deb -c "${made[$i]}" >contents &&
      dpkg-deb -x "${made[$i]}" root && (cd root && find . -type f -exec sha256sum {} + | sort -k2) >sums &&
      sha256sum debian-binary control.tar.* data.tar.* >members)
  fi
done
[[ ! -f $work/x0/members ]] || diff "$work/x0/members" "$work/x1/members" || true
diff "$work/x0/contents" "$work/x1/contents" || true
diff "$work/x0/sums" "$work/x1/sums" || true
exit 1
