#!/usr/bin/env bash
# Runs every engine, report and CLI test program, and then one whole assessment by the
# command-line program, under valgrind memcheck. Any invalid access or any
# definite or indirect leak fails the script. Needs root and a build of the
# given preset (default: ci).
#   bash scripts/memcheck.sh [preset]
#
# The whole assessment runs in a network namespace of its own, in which the
# gateway and API names resolve to loopback (a private /etc/hosts, no DNS)
# and real OpenVPN servers answer on UDP 1194, 1294 and TCP 443, 444; the
# speed test cannot resolve the directory's name there and fails, as it should.
set -euo pipefail
cd "$(dirname "$0")/.."

# A forked child's errors still fail it (and so its test), but its report
# would only repeat the parent's; see tests/valgrind.supp for the one known
# artefact of forking.
# Each program gets at most 30 minutes under valgrind, so a hang fails the
# step with the program's name instead of running CI out of time.
valgrind=(timeout --kill-after=30 1800 valgrind --quiet --error-exitcode=99 --child-silent-after-fork=yes --leak-check=full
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
  # Names resolve from that file alone: no query leaves for any resolver.
  printf 'hosts: files\n' >"$work/nsswitch.conf"
  mount --bind "$work/nsswitch.conf" /etc/nsswitch.conf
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
# Under valgrind the speed-test client runs many times slower than the network
# stand-in, so its tests get their time-outs and windows stretched, and those
# expectations that hold only at native speed (how many requests fail before a
# phase ends, how much a socket buffer takes, whether a short window sees any
# data after the handshakes) may not hold: for these programs only valgrind's
# own verdict counts. Every other test must pass.
speed_dependent=" speedtest_client_tests speedtest_hostile_tests speedtest_libcurl_tests "
for test in $(find "$build/tests/core" "$build/tests/cli" "$build/tests/peers" "$build/tests/report" \
                -maxdepth 1 -type f -name '*_tests' -perm -u+x | sort); do
  name="$(basename "$test")"
  echo "== memcheck $name"
  status=0
  if [[ "$speed_dependent" == *" $name "* ]]; then
    SITE_ASSESSMENT_TEST_TIME_SCALE=4 "${valgrind[@]}" "$test" --gtest_brief=1 >"$log" 2>&1 || status=$?
    if [ "$status" -eq 1 ]; then
      echo "   (speed-dependent expectations not met under valgrind:" \
        "$(grep -c '^\[  FAILED  \] .*ms)$' "$log") test(s); no memory error)"
      status=0
    fi
  else
    "${valgrind[@]}" "$test" --gtest_brief=1 >"$log" 2>&1 || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    exit 1
  fi
done
echo "== memcheck whole assessment"
unshare --net --mount --propagation private \
  bash "$0" --inside-namespace "$build/site_assessment_cli/site-assessment-cli"
echo "memcheck: no invalid access, no leak"
