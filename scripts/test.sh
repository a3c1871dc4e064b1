#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, checks the C++ formatting, builds
# everything and runs every test, lints the Debian package, cross-builds the
# window and the command line for Windows and runs their tests, whole
# assessments and the installer under Wine, then runs the same tests under the
# address and undefined-behaviour sanitizers, the threaded ones under the thread sanitizer, each fuzz target briefly, and
# the engine and CLI tests and one whole assessment under valgrind memcheck.
# Needs root: it installs packages, and some tests start real servers in
# network namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

step() { printf '\n==== %s\n' "$*"; }

step "every C++ file matches .clang-format"
bash scripts/check-format.sh

step "build and test (warnings as errors)"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

step "the Debian package: lintian finds nothing"
bash scripts/lint-package.sh ci >/dev/null

step "Windows: Qt and both programs cross-built, zip and installer; tests, whole assessments and the installer under Wine"
bash scripts/build-windows.sh
bash scripts/test-windows.sh

step "address and undefined-behaviour sanitizers: every test"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

step "thread sanitizer: the window's hand-over, the speed-test client's transfers"
cmake --preset tsan
cmake --build --preset tsan --target thread_sanitizer_tests
ctest --preset tsan --no-tests=error

step "fuzz targets, about a minute in all"
fuzz_targets=(fuzz/corpus/*/)
bash scripts/fuzz.sh $((60 / ${#fuzz_targets[@]}))

step "valgrind memcheck: engine and CLI tests, one whole assessment"
bash scripts/memcheck.sh ci
