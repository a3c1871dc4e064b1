#!/usr/bin/env bash
# Draws the pictures of the report in docs/usage.md: a site whose firewall drops UDP
# (sample figures from the window's test seam, no network traffic), saved by
# the window's own "Save report…" code as HTML and as PDF; the HTML rendered
# by headless Chromium, the PDF's pages by pdftoppm, side by side.
# Needs root (apt-get, and Chromium without its sandbox).
#   report-pictures.sh [PRESET]   (default: default; any preset that builds the tests)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

if ! command -v chromium >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends chromium
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j2 --target report_samples

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "build/$preset/tests/qt/report_samples" "$work/report.html" "$work/report.pdf"

mkdir -p docs
# In a network namespace of its own: the page loads nothing, and neither may the browser.
unshare --net chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
  --disable-component-update --disable-sync --no-first-run --user-data-dir="$work/chromium" \
  --hide-scrollbars --window-size=1000,1420 --screenshot="$PWD/docs/report-html.png" \
  "file://$work/report.html" 2>/dev/null
pdftoppm -png -r 80 "$work/report.pdf" "$work/page"
convert "$work"/page-*.png -bordercolor '#8A97A3' -border 1 +append docs/report-pdf.png
echo "wrote docs/report-html.png docs/report-pdf.png"
