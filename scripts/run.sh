#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine with what the program needs, builds the
# window and the command-line front end (no tests, no benchmarks) and runs
# one: the desktop window where a display exists and no arguments are given,
# otherwise the command-line front end with the arguments passed on
# (bash scripts/run.sh --region WEST --json).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --program >&2

cmake --preset program >&2
cmake --build --preset program -j2 >&2
if [ $# -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/program/site_assessment_qt/site-assessment
fi
exec build/program/site_assessment_cli/site-assessment-cli "$@"
