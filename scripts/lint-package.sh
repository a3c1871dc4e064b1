#!/usr/bin/env bash
# Builds the Debian package with the given preset (default: default) and runs
# lintian on it. Fails on any error or warning; the package's own overrides
# (each with its reason) are the only exceptions. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
build=build/$preset

say() { echo "lint-package: $*" >&2; }

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j2 >/dev/null
(cd "$build" && cpack >/dev/null)
deb=$(find "$build" -maxdepth 1 -name 'site-assessment_*_amd64.deb' -printf '%T@ %p\n' | sort -n | tail -n1 | cut -d' ' -f2-)
[[ -n $deb ]] || {
  say "cpack made no package"
  exit 1
}
if ! lintian --fail-on error,warning --info "$deb" >&2; then
  say "lintian found errors or warnings in $deb"
  exit 1
fi
echo "$deb"
