#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, after scripts/build-windows.sh:
# the Windows test programs through CTest, then whole assessments by the exe
# in the simulated site. Needs root (network namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$PWD/$build/wine"

# One wineserver for the whole run: each test program then starts in about
# half a second instead of three and a half. Wine's own background programs
# start with the first program and keep its output open, so that one is
# wineboot with its output going nowhere.
"$wineserver" -p </dev/null >/dev/null 2>&1 || true  # one may already serve this prefix
trap '"$wineserver" -k || true' EXIT
"$wine" wineboot -i </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --no-tests=error

python3 tests/windows/whole_assessment_test.py "$wine" "$wineserver" \
  "$build/site_assessment_cli/site-assessment-cli.exe"
