#!/usr/bin/env bash
# Runs every engine and CLI test program, and then one whole assessment by the
# command-line program, under valgrind memcheck. Any invalid access or any
# definite or indirect leak fails the script. Needs root and a build of the
# given preset (default: ci).
#   bash scripts/memcheck.sh [preset]
#
# The whole assessment runs in a network namespace of its own, in which the
# gateway and API names resolve to loopback (a private /etc/hosts) and real
# OpenVPN servers answer on UDP 1194, 1294 and TCP 443, 444; the speed test
# finds no network there and fails, as it should.
set -euo pipefail
cd "$(dirname "$0")/.."

# A forked child's errors still fail it (and so its test), but its report
# would only repeat the parent's; see tests/valgrind.supp for the one known
# artefact of forking.
valgrind=(valgrind --quiet --error-exitcode=99 --child-silent-after-fork=yes --leak-check=full
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect
  --suppressions="$(pwd)/tests/valgrind.supp")

whole_run_inside_namespace() {
  local cli=$1
  work="$(mktemp -d /tmp/site-assessment-memcheck.XXXXXX)"  # global: the EXIT trap needs it
  trap 'for d in "$work"/server-*; do bash tests/peers/openvpn_server.sh stop "$d" || true; done; rm -rf "$work"' EXIT
  ip link set lo up
  printf '127.0.0.1 tunnel-east.orvantis.cloud tunnel-west.orvantis.cloud api-east.orvantis.cloud\n' \
    >"$work/hosts"
  mount --bind "$work/hosts" /etc/hosts
  for server in udp:1194 udp:1294 tcp:443 tcp:444; do
    mkdir "$work/server-${server/:/-}"
    bash tests/peers/openvpn_server.sh start "$work/server-${server/:/-}" 127.0.0.1 \
      "${server%:*}" "${server#*:}" >/dev/null
  done
  "${valgrind[@]}" "$cli" --json >"$work/report.json"
  python3 - "$work/report.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
assert report["overall_ok"], report
assert report["speed_error"] is not None, report
print("whole run: UDP, TCP and DNS passed; speed test:", report["speed_error"])
PY
}

if [ "${1:-}" = "--inside-namespace" ]; then
  whole_run_inside_namespace "$2"
  exit
fi

build="build/${1:-ci}"
log="$(mktemp /tmp/site-assessment-memcheck-log.XXXXXX)"
trap 'rm -f "$log"' EXIT
for test in $(find "$build/tests/core" "$build/tests/cli" "$build/tests/peers" \
                -maxdepth 1 -type f -name '*_tests' -perm -u+x | sort); do
  echo "== memcheck $(basename "$test")"
  "${valgrind[@]}" "$test" --gtest_brief=1 >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
done
echo "== memcheck whole assessment"
unshare --net --mount --propagation private \
  bash "$0" --inside-namespace "$build/site_assessment_cli/site-assessment-cli"
echo "memcheck: no invalid access, no leak"
