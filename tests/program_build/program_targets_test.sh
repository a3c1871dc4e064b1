#!/usr/bin/env bash
# scripts/run.sh builds exactly the two programs: its preset, configured in a
# fresh tree, links no other executable (no tests, no benchmarks).
#   program_targets_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"

preset=$(sed -n 's/^cmake --build --preset \([A-Za-z0-9_-]*\).*/\1/p' scripts/run.sh)
[[ -n $preset ]] || {
  echo "scripts/run.sh builds no preset" >&2
  exit 1
}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cmake --preset "$preset" -B "$tree" >"$tree.log" 2>&1 || {
  cat "$tree.log" >&2
  rm -f "$tree.log"
  exit 1
}
rm -f "$tree.log"

# Every executable the tree can link, with the rule ninja links it by.
linked=$(ninja -C "$tree" -t targets all | sed -n 's/^\(.*\): CXX_EXECUTABLE_LINKER.*/\1/p' |
  xargs -r -n1 basename | sort | tr '\n' ' ')
if [[ $linked != "site-assessment site-assessment-cli " ]]; then
  echo "preset $preset links: $linked; expected only site-assessment site-assessment-cli" >&2
  exit 1
fi
echo "preset $preset links only: $linked"
