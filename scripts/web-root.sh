# A Debian root for scripts/web while tests/distro/root.sh is not there:
# the same two functions, sourced (run as root).
#   distro_root SUITE DIR    DIR a minimal root of SUITE, from the archive
#                            this machine's apt uses, with the host's local CA
#                            certificates
#   distro_enter DIR CMD...  CMD in DIR with chroot, /proc, /sys and /dev
#                            bound in a mount namespace of its own
distro_root() {
  local suite=$1 dir=$2 mirror
  mirror=$(awk '$1 == "URIs:" && $2 ~ /\/debian$/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  mmdebstrap --quiet --variant=minbase --include=ca-certificates "$suite" "$dir" "${mirror:-http://deb.debian.org/debian}"
  if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$dir/usr/local/share/ca-certificates/"
    chroot "$dir" update-ca-certificates >/dev/null
  fi
}

distro_enter() {
  local dir=$1
  shift
  unshare --mount --propagation private bash -c '
    dir=$1; shift
    mount -t proc proc "$dir/proc"
    mount --rbind /sys "$dir/sys"
    mount --rbind /dev "$dir/dev"
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
    exec chroot "$dir" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"' \
    distro_enter "$dir" "$@"
}
