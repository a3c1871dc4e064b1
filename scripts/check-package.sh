#!/usr/bin/env bash
# Builds the Debian package, installs it into a fresh Debian 12 (minbase
# debootstrap, recommends off) and starts the installed window under Xvfb.
# Writes a picture of the screen to OUT (default build/default/installed-window.xwd).
# Needs root and Debian's archive; takes a few minutes. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=${1:-$repo/build/default/installed-window.xwd}

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j2
(cd build/default && cpack)
deb=$(ls -t build/default/site-assessment_*_amd64.deb | head -n1)

work=$(mktemp -d)
root=$work/root
cleanup() {
  for m in proc sys dev; do mountpoint -q "$root/$m" && umount "$root/$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$work/debootstrap.log"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/package.deb"

chroot "$root" bash -euc '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends /tmp/package.deb >/dev/null
  apt-get install -y -q --no-install-recommends xvfb xauth x11-apps >/dev/null
  cat >/tmp/start.sh <<"SH"
site-assessment & pid=$!
sleep 4
kill -0 $pid || { echo "the installed program did not stay up" >&2; exit 1; }
xwd -root -silent >/tmp/screen.xwd
kill $pid
SH
  xvfb-run -a -s "-screen 0 1280x900x24" bash /tmp/start.sh
'
cp "$root/tmp/screen.xwd" "$out"
echo "installed and started; screen in $out"
