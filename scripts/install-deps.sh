#!/usr/bin/env bash
# Installs every build, test and benchmark dependency from Debian's packages.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libexpat1-dev
  # tests
  libgtest-dev libgmock-dev python3 python3-jsonschema openssl openvpn dnsmasq iproute2 iptables
  stress-ng
  xvfb xauth x11-apps imagemagick
  at-spi2-core python3-pyatspi dbus  # the window read through the accessibility bus
  prometheus poppler-utils  # promtool checks the metrics file and tests the alert rules; pdftotext reads saved reports
  # sanitizers, fuzzing, leak checks
  clang-14 libclang-rt-14-dev valgrind
  # benchmarks and packaging
  iperf3 iputils-ping dpkg-dev file lintian man-db  # man-db: lintian checks the manual pages with man
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh must run as root (it calls apt-get)" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
