#!/usr/bin/env bash
# Builds the Debian package, fails on any lintian error or warning
# (scripts/lint-package.sh, which CI runs), installs the package into a fresh
# Debian 12 (minbase debootstrap, recommends off) and starts the installed
# window under Xvfb.
# Writes a picture of the screen to OUT (default build/default/installed-window.xwd).
# Needs root and Debian's archive; takes a few minutes. Only the lint is in CI.
#
# Exits 0 when the package installed and its window started; otherwise names
# the step that failed. The temporary tree holds bind mounts of the host's
# /dev, so it is only deleted once nothing under it is mounted any more.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=${1:-$repo/build/default/installed-window.xwd}

step="starting"
work=""
root=""

say() { echo "check-package: $*" >&2; }

# Every process whose root directory is inside the chroot, by pid.
chroot_pids() {
  local dir pid target
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    target=$(readlink "$dir/root" 2>/dev/null) || continue
    if [[ $target == "$root" || $target == "$root"/* ]]; then echo "$pid"; fi
  done
}

# "pid(name) ..." for the pids given.
describe() {
  local pid
  for pid; do printf ' %s(%s)' "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null)"; done
}

stop_chroot_processes() {
  local pids signal tries
  for signal in TERM KILL; do
    mapfile -t pids < <(chroot_pids)
    ((${#pids[@]} == 0)) && return 0
    say "stopping processes left in the chroot with SIG$signal:$(describe "${pids[@]}")"
    kill -s "$signal" "${pids[@]}" 2>/dev/null
    for ((tries = 0; tries < 50; tries++)); do
      [[ -z $(chroot_pids) ]] && return 0
      sleep 0.1
    done
  done
  mapfile -t pids < <(chroot_pids)
  ((${#pids[@]} == 0)) || say "processes still running in the chroot:$(describe "${pids[@]}")"
}

# Mount points at or below the work tree, most recently mounted last.
mounts_under_work() {
  findmnt --raw --noheadings --output TARGET | while read -r target; do
    target=$(printf '%b' "$target") # findmnt escapes blanks as \x20
    if [[ $target == "$work" || $target == "$work"/* ]]; then echo "$target"; fi
  done
}

unmount_all() {
  local target tries
  mounts_under_work | tac | while read -r target; do
    for ((tries = 0; tries < 10; tries++)); do
      umount "$target" 2>/dev/null && continue 2
      sleep 0.5
    done
    say "$target stays busy; detaching it lazily"
    umount -l "$target" || say "could not detach $target"
  done
}

remove_work_tree() {
  local left
  left=$(mounts_under_work)
  if [[ -n $left ]]; then
    say "not deleting $work: still mounted: ${left//$'\n'/, }"
    return 1
  fi
  rm -rf --one-file-system -- "$work"
}

cleanup() {
  local status=$? ok=1
  set +e
  trap '' INT TERM HUP
  if [[ -n $work && -d $work ]]; then
    if [[ -n $root ]]; then
      stop_chroot_processes
      unmount_all
    fi
    remove_work_tree || ok=0
  fi
  if ((status == 129 || status == 130 || status == 143)); then
    say "interrupted while $step"
    exit "$status"
  fi
  if ((status != 0)); then
    say "failed while $step (exit status $status)"
    exit "$status"
  fi
  if ((ok == 0)); then
    say "the package installed and started, but the temporary tree could not be removed"
    exit 1
  fi
  exit 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs a command with its output in LOG; on failure shows the end of LOG.
logged() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 25 "$log" >&2
    return 1
  fi
}

step="installing debootstrap on the host"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null

step="building the package and running lintian on it"
started=$SECONDS
deb=$(bash scripts/lint-package.sh default)
build_seconds=$((SECONDS - started))

work=$(realpath "$(mktemp -d -t check-package.XXXXXX)")
root=$work/root

step="debootstrapping Debian 12 into $root"
started=$SECONDS
logged "$work/debootstrap.log" debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
debootstrap_seconds=$((SECONDS - started))

step="mounting /proc, /sys and /dev into the chroot"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
# Nothing mounted or unmounted inside the chroot reaches the host's /dev.
mount --make-private "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/package.deb"
# Package scripts start no services in the chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

step="installing the package in the chroot"
started=$SECONDS
base_kib=$(du -sxk "$root" | cut -f1)
logged "$work/install.log" chroot "$root" bash -euc '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends /tmp/package.deb
'
added_kib=$(($(du -sxk "$root" | cut -f1) - base_kib))
install_seconds=$((SECONDS - started))

step="installing Xvfb in the chroot"
logged "$work/xvfb.log" chroot "$root" bash -euc '
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb xauth x11-apps
'

step="starting the installed window under Xvfb"
cat >"$root/tmp/start.sh" <<"SH"
site-assessment & pid=$!
sleep 4
kill -0 $pid || { echo "the installed program did not stay up" >&2; exit 1; }
xwd -root -silent >/tmp/screen.xwd
kill $pid
# Bounded: a program that ignores SIGTERM is left to the sweep after the run.
for try in 1 2 3 4 5 6 7 8 9 10; do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
SH
logged "$work/start.log" chroot "$root" xvfb-run -a -s "-screen 0 1280x900x24" bash /tmp/start.sh
[[ -s $root/tmp/screen.xwd ]] || {
  say "no picture of the screen was taken"
  exit 1
}
mkdir -p "$(dirname "$out")"
cp "$root/tmp/screen.xwd" "$out"

step="reporting"
echo "package:        $deb"
echo "package size:   $(($(stat -c %s "$deb") / 1024)) KiB"
echo "installed size: $(dpkg-deb --field "$deb" Installed-Size) KiB (package), $added_kib KiB with its dependencies"
echo "times:          build and package ${build_seconds} s, debootstrap ${debootstrap_seconds} s, install ${install_seconds} s, total ${SECONDS} s"
echo "installed and started; screen in $out"
