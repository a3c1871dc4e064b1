#!/usr/bin/env bash
# Takes the README's screenshot: the window after a completed run (sample
# figures from the test seam, no network traffic), under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/window-completed.png}
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target window_screenshot
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1280x900x24" \
  env QT_QPA_PLATFORM=xcb build/default/site_assessment_qt/window_screenshot "$out"
echo "wrote $out"
