#!/usr/bin/env bash
# Runs each test preset's suite three times back to back, as scripts/test.sh
# runs it, while stress-ng keeps every core busy, to bring out tests that
# depend on timing. Stops at a preset's first failing round and reports it.
# Needs root and builds of the presets (scripts/test.sh makes them). Not part
# of CI: with the sanitizers it takes well over an hour on two cores.
#   bash scripts/flake_hunt.sh [preset...]        (default: ci asan tsan)
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
if [ "${#presets[@]}" -eq 0 ]; then
  presets=(ci asan tsan)
fi

stress-ng --cpu "$(nproc)" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT

status=0
for preset in "${presets[@]}"; do
  echo "== $preset: three rounds with every core busy"
  ctest --preset "$preset" --no-tests=error --repeat until-fail:3 || status=1
done
exit "$status"
