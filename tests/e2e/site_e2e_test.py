"""site-assessment-cli inside a simulated site: the real host names through the
system resolver, real OpenVPN servers, and the speed test over HTTPS trusted
through the system's CA bundle, as on an installer's machine."""
import json
import os
import subprocess
import sys
import unittest

import jsonschema

from simulated_site import EDGE_HOST, SPEED_SERVER_HOST, SimulatedSite

CLI = os.environ["SITE_ASSESSMENT_CLI"]
SCHEMA = json.load(open(os.environ["SITE_ASSESSMENT_REPORT_SCHEMA"]))
RUN_TIMEOUT = 300


class SimulatedSiteRun(unittest.TestCase):
    def test_full_run_passes_with_speed_results(self):
        with SimulatedSite() as site:
            done = site.run([CLI, "--json"], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=RUN_TIMEOUT)
            queries = site.dns_queries()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stderr, "")
        report = json.loads(done.stdout)
        jsonschema.validate(report, SCHEMA)

        results = report["udp_results"] + report["tcp_results"]
        self.assertEqual([(r["kind"], r["port"]) for r in results],
                         [("UDP", 1194), ("UDP", 1294), ("TCP", 443), ("TCP", 444)])
        for result in results:
            self.assertEqual(result["target"], "tunnel-east.orvantis.cloud")
            self.assertEqual(result["status"], "reachable", result["message"])
            self.assertIn(result["message"], ("UDP probe received server-reset.",
                                              "TCP probe received server-reset."))
        self.assertEqual(report["dns_result"]["message"], "OS DNS resolver returned 1 address(es).")
        self.assertTrue(report["overall_ok"])

        speed = report["speed_results"]
        self.assertIsNotNone(speed, report["speed_error"])
        self.assertEqual(speed["server"], "ACME - Lyon, France")
        self.assertEqual(speed["network"], "speedtest.net")
        self.assertGreater(speed["upload_mbps_raw"], 0)
        self.assertEqual(report["capacity"]["edge"], "%d" % round(speed["upload_mbps_raw"]))

        # Every gateway lookup before the API lookup, the API lookup before the
        # speed test's first request.
        first = {name: queries.index(name) for name in set(queries)}
        last_gateway = max(i for i, name in enumerate(queries)
                           if name == "tunnel-east.orvantis.cloud")
        self.assertLess(last_gateway, first["api-east.orvantis.cloud"])
        first_speedtest = min(i for i, name in enumerate(queries)
                              if name.endswith(".speedtest.net") or name == SPEED_SERVER_HOST)
        self.assertLess(first["api-east.orvantis.cloud"], first_speedtest)
        self.assertNotIn("tunnel-west.orvantis.cloud", queries)
        self.assertNotIn(EDGE_HOST, queries, "the second network is left alone")

    def test_blocked_first_network_falls_back_to_the_edge(self):
        with SimulatedSite(block_speedtest_net=True) as site:
            done = site.run([CLI, "--json"], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=RUN_TIMEOUT)
            queries = site.dns_queries()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        report = json.loads(done.stdout)
        jsonschema.validate(report, SCHEMA)
        speed = report["speed_results"]
        self.assertIsNotNone(speed, report["speed_error"])
        self.assertEqual(speed["network"], "Cloudflare")
        self.assertEqual(speed["server"], "Cloudflare - Frankfurt am Main, DE")
        self.assertEqual(report["capacity"]["edge"], "%d" % round(speed["upload_mbps_raw"]))
        self.assertLess(queries.index("www.speedtest.net"), queries.index(EDGE_HOST))


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("needs root for network namespaces; skipped")
        sys.exit(77)
    unittest.main()
