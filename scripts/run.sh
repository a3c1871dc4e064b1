#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and runs it.
# Arguments are passed to the program: bash scripts/run.sh --region WEST --json
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

cmake --preset default >&2
cmake --build --preset default >&2
exec build/default/site_assessment_cli/site-assessment-cli "$@"
