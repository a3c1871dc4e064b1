#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and runs it: the
# desktop window where a display exists and no arguments are given, otherwise
# the command-line front end with the arguments passed on
# (bash scripts/run.sh --region WEST --json).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

cmake --preset default >&2
cmake --build --preset default -j2 >&2
if [ $# -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/default/site_assessment_qt/site-assessment
fi
exec build/default/site_assessment_cli/site-assessment-cli "$@"
