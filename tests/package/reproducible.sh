#!/usr/bin/env bash
# Builds the Debian package twice from one commit (default HEAD), in two
# fresh clones at different paths, one after the other, and checks that the
# two .deb files are byte for byte the same. On a difference it lists what
# differs inside them.
#   tests/package/reproducible.sh [COMMIT]
set -euo pipefail
repo=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
cargo=$("$repo/scripts/setup" package)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nothing from the caller's environment decides the time stamps: the build
# takes them from the commit.
unset SOURCE_DATE_EPOCH
debs=()
for tree in "$work/first" "$work/second/at/another/depth"; do
  mkdir -p "$(dirname "$tree")"
  git clone --quiet --no-checkout "$repo" "$tree"
  git -C "$tree" checkout --quiet --detach "$commit"
  (cd "$tree" && cmake --preset package -DVIEW_PACKAGE_TESTS=OFF -DCARGO_EXECUTABLE="$cargo" >/dev/null &&
    cmake --build --preset package >/dev/null && cd build-package && cpack -G DEB >/dev/null)
  debs+=("$(ls "$tree"/build-package/*.deb)")
  sleep 2  # the second build starts at another second, whatever the first took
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
