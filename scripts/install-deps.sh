#!/usr/bin/env bash
# Installs dependencies from Debian's packages: with --program only what
# building and running the two programs needs (scripts/run.sh); without it
# every build, test and benchmark dependency as well (scripts/test.sh).
# Safe to run again: it installs only what is missing, and needs root only then.
set -euo pipefail

program_packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libexpat1-dev
  # run: Qt's platform plugins for the window, the CA store the speed test checks against
  qt6-qpa-plugins ca-certificates
  # the Debian package (cpack): dpkg-shlibdeps, and file to find the programs
  dpkg-dev file
)
development_packages=(
  # tests
  libgtest-dev libgmock-dev python3 python3-jsonschema openssl openvpn dnsmasq iproute2 iptables
  nftables ethtool  # a link that loses a share of its segments (tests/fixtures/lossy_link.py)
  stress-ng
  xvfb xauth x11-apps imagemagick
  at-spi2-core python3-pyatspi dbus  # the window read through the accessibility bus
  prometheus poppler-utils  # promtool checks the metrics file and tests the alert rules; pdftotext reads saved reports
  # sanitizers, fuzzing, leak checks; the format check
  clang-14 libclang-rt-14-dev valgrind clang-format-14
  # benchmarks and packaging
  iperf3 iputils-ping lintian man-db  # man-db: lintian checks the manual pages with man
)

case "${1:-}" in
  --program) packages=("${program_packages[@]}") ;;
  "") packages=("${program_packages[@]}" "${development_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [--program]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh must run as root to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
