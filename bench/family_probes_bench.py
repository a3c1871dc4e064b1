#!/usr/bin/env python3
"""What the probes of the families the tunnel tests did not reach add to a run.

Runs site-assessment-cli in the end-to-end tests' simulated site, dual-stack,
with UDP and TCP to the gateway's IPv4 address dropped: the tests (IPv6 first)
pass at once, and every probe over IPv4 waits its whole time-out (UDP 2 s, TCP
3 s connecting). The speed test fails at once (its names are unknown there).
Compares whole runs in the resolver's order (the four IPv4 probes go out after
the TCP suite) with runs limited to IPv6 (no such probes), and prints the
figures. Needs root.

    sudo python3 bench/family_probes_bench.py build/ci/site_assessment_cli/site-assessment-cli [RUNS]
"""
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from simulated_site import SimulatedSite  # noqa: E402

RUN_TIMEOUT = 120


def timed_run(site, cli, args):
    started = time.monotonic()
    done = site.run([cli, "--json", *args], stdin=subprocess.DEVNULL, capture_output=True,
                    text=True, timeout=RUN_TIMEOUT)
    seconds = time.monotonic() - started
    report = json.loads(done.stdout)
    extra = [f["latency_ms"] for r in report["udp_results"] + report["tcp_results"]
             for f in r["families"][1:]]
    return seconds, extra


def main():
    cli = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with SimulatedSite(dual_stack=True, drop_ipv4_tunnel=True, speed_test=False) as site:
        both = [timed_run(site, cli, ()) for _ in range(runs)]
        ipv6 = [timed_run(site, cli, ("--ip", "6")) for _ in range(runs)]
    both_seconds = [seconds for seconds, _ in both]
    ipv6_seconds = [seconds for seconds, _ in ipv6]
    print("runs each: %d" % runs)
    print("resolver's order (4 IPv4 probes added): median %.2f s  (%s)"
          % (statistics.median(both_seconds), ", ".join("%.2f" % s for s in both_seconds)))
    print("--ip 6 (no probes added):               median %.2f s  (%s)"
          % (statistics.median(ipv6_seconds), ", ".join("%.2f" % s for s in ipv6_seconds)))
    print("added by the family probes:             median %.2f s"
          % (statistics.median(both_seconds) - statistics.median(ipv6_seconds)))
    longest = max(max(extra) for _, extra in both)
    print("slowest single family probe:            %.1f ms (of %d per run)"
          % (longest, len(both[0][1])))


if __name__ == "__main__":
    sys.exit(main())
