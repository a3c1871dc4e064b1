#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, after scripts/build-windows.sh:
# the Windows test programs and the window's tests through CTest, whole
# assessments by the command line's exe and by the window's exe in the
# simulated site, and the installer when one was packed. Needs root (network
# namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$PWD/$build/wine"
# Wine links Documents and the Desktop to HOME: keep them out of the real one.
export HOME="$WINEPREFIX-home"

step() { printf '\n==== %s\n' "$*"; }

# A fresh prefix each run, and one wineserver for the CTest part: each test
# program then starts in about half a second instead of three and a half.
# Wine's own background programs start with the first program and keep its
# output open, so that one is wineboot with its output going nowhere.
rm -rf "$WINEPREFIX" "$HOME"
mkdir -p "$WINEPREFIX" "$HOME"
"$wineserver" -p </dev/null >/dev/null 2>&1
trap 'timeout 30 "$wineserver" -k || true' EXIT
timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1
# Wine has neither Segoe UI, which the window names, nor Tahoma, its own
# default; Debian's DejaVu Sans stands in for both (as in tests/windows/wine_prefix.py).
for font in "Segoe UI" Tahoma; do
  timeout 60 "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" \
    /d "DejaVu Sans" /f </dev/null >/dev/null 2>&1
done
step "the Windows tests and the window's tests"
ctest --test-dir "$build" --output-on-failure --no-tests=error
timeout 30 "$wineserver" -k || true
timeout 30 "$wineserver" -w || true

step "whole assessments by the command line"
timeout 900 python3 tests/windows/whole_assessment_test.py "$wine" "$wineserver" \
  "$build/site_assessment_cli/site-assessment-cli.exe"

step "a whole assessment in the window, read off the screen"
timeout 900 python3 tests/windows/whole_window_test.py "$wine" "$wineserver" \
  "$build/site_assessment_qt/site-assessment.exe" "$build/window-screens"

installer=$(find "$build/dist" -name '*-setup.exe' -print -quit 2>/dev/null || true)
if [ -n "$installer" ]; then
  step "the installer and the uninstaller"
  timeout 600 python3 tests/windows/installer_test.py "$wine" "$wineserver" "$installer"
else
  step "the installer: not packed (build-windows.sh --no-package), not tested"
fi
