#!/usr/bin/env bash
# Takes the README's pictures of the window (sample figures from the test seam,
# no network traffic) under a virtual X display: after a completed run, after a
# run on a site whose firewall drops UDP, and in the middle of the upload.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default -j2 --target window_screenshot
mkdir -p docs
for scene in completed findings running; do
  out=docs/window-$scene.png
  xvfb-run -a -s "-screen 0 1280x900x24" \
    env QT_QPA_PLATFORM=xcb build/default/site_assessment_qt/window_screenshot "$scene" "$out"
  echo "wrote $out"
done
