#!/usr/bin/env bash
# Builds the Debian package twice from one commit (default HEAD), in two
# fresh clones at different paths, one after the other, and checks that the
# two .deb files are byte for byte the same. On a difference it lists what
# differs inside them.
#   tests/package/reproducible.sh [COMMIT]
#   tests/package/reproducible.sh --preset arm64 [COMMIT]   the arm64 package
#                                 (build-arm64/), the program and the
#                                 package's files built alone
#   tests/package/reproducible.sh --against DEB [...]
#                                 one fresh build, compared with DEB: a
#                                 package already built from the same commit
#                                 in another tree (CI's, by scripts/package or
#                                 scripts/test arm64), at another path and time
# The builds here never go through a compiler cache (ccache), whatever the
# caller's environment asks: each is the compiler's own work.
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
case $preset in
  package)
    cargo=$("$repo/scripts/setup" package)
    configure=(-DVIEW_PACKAGE_TESTS=OFF) build=() builddir=build-package ;;
  arm64)
    # The preset's suites are not built: what the package holds is the
    # program and the files the packaging directory makes.
    cargo=$("$repo/scripts/setup" package arm64)
    configure=(-DVIEW_PACKAGE_TESTS=OFF -DVIEW_BUILD_TESTS=OFF -DVIEW_BUILD_BENCHMARKS=OFF)
    build=(--target view view_install_files) builddir=build-arm64 ;;
  *) echo "reproducible.sh: no package preset $preset (package, arm64)" >&2; exit 2 ;;
esac
# cpack's Debian generator runs file and dpkg-shlibdeps; the packages are
# taken apart with ar and dpkg-deb.
"$repo/scripts/need" package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nothing from the caller's environment decides the time stamps: the build
# takes them from the commit.
unset SOURCE_DATE_EPOCH
debs=()
trees=("$work/first" "$work/second/at/another/depth")
if [[ -n $against ]]; then
  debs=("$against")
  trees=("$work/second/at/another/depth")
fi
for tree in "${trees[@]}"; do
  mkdir -p "$(dirname "$tree")"
  git clone --quiet --no-checkout "$repo" "$tree"
  git -C "$tree" checkout --quiet --detach "$commit"
  (cd "$tree" && cmake --preset "$preset" "${configure[@]}" -DCARGO_EXECUTABLE="$cargo" >/dev/null &&
    cmake --build --preset "$preset" "${build[@]}" >/dev/null && cd "$builddir" && cpack -G DEB >/dev/null)
  debs+=("$(ls "$tree/$builddir"/*.deb)")
  ((${#debs[@]} == 2)) || sleep 2  # the second build starts at another second, whatever the first took
done

if cmp "${debs[0]}" "${debs[1]}"; then
  echo "reproducible: $(basename "${debs[0]}") $(sha256sum <"${debs[0]}" | cut -d' ' -f1), the same from both trees"
  exit 0
fi
echo "reproducible: the two packages differ"
for i in 0 1; do
  mkdir -p "$work/x$i"
  (cd "$work/x$i" && ar x "${debs[$i]}" && dpkg-deb -c "${debs[$i]}" >contents && mkdir root &&
    dpkg-deb -x "${debs[$i]}" root && (cd root && find . -type f -exec sha256sum {} + | sort -k2) >sums)
done
diff <(cd "$work/x0" && sha256sum debian-binary control.tar.* data.tar.*) \
     <(cd "$work/x1" && sha256sum debian-binary control.tar.* data.tar.*) || true
diff "$work/x0/contents" "$work/x1/contents" || true
diff "$work/x0/sums" "$work/x1/sums" || true
exit 1
