#!/usr/bin/env python3
"""Whole assessments by the Windows exe under Wine, inside the simulated site
of the Linux end-to-end test: real OpenVPN servers, dnsmasq and the HTTPS
stand-in of both speed-test networks.

    whole_assessment_test.py WINE WINESERVER EXE

Wine makes its sockets in the wineserver, so each run starts a wineserver of
its own inside the site's namespace, on a prefix of this test's own."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from simulated_site import SimulatedSite  # noqa: E402
from wine_prefix import WinePrefix, windows_path  # noqa: E402

WINE, WINESERVER, EXE = sys.argv[1:4]
RUN_TIMEOUT = 300


def verdict(text, check):
    """The verdict the text report gives a check ("Tunnel UDP", "DNS", "Overall")."""
    found = re.search(r"^  %s +(PASS|FAIL)\b" % re.escape(check), text, re.MULTILINE)
    return found.group(1) if found else None


class WholeAssessmentUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix(WINE, WINESERVER, "assessment")

    @classmethod
    def tearDownClass(cls):
        cls.wine.remove()

    def setUp(self):
        self.report = os.path.join(self.wine.work, "report.html")
        if os.path.exists(self.report):
            os.remove(self.report)

    def tearDown(self):
        self.wine.stop()

    def assess(self, site):
        # Started inside the site, the run's wineserver makes its sockets there.
        done = site.run(self.wine.command(EXE, "--region", "EAST", "--report",
                                          windows_path(self.report)),
                        env=self.wine.environment, stdin=subprocess.DEVNULL, capture_output=True,
                        text=True, timeout=RUN_TIMEOUT)
        return done, done.stdout.replace("\r\n", "\n")

    def test_whole_assessment_passes_and_writes_the_report(self):
        with SimulatedSite() as site:
            done, text = self.assess(site)
        self.assertEqual(done.returncode, 0, text + done.stderr)
        for check in ("Tunnel UDP", "Tunnel TCP", "DNS", "Overall"):
            self.assertEqual(verdict(text, check), "PASS", check + ":\n" + text)
        self.assertIn("ACME - Lyon, France", text, "the speed test ran")
        # The handshake past the first reply, built by the Windows engine, was
        # answered by every real server.
        self.assertIn("Handshake: 1194 tls-answered, 1294 tls-answered", text)
        self.assertIn("Handshake: 443 tls-answered, 444 tls-answered", text)
        with open(self.report, encoding="utf-8") as report:
            page = report.read()
        self.assertIn("<html", page)
        self.assertIn("tunnel-east.orvantis.cloud", page)

    def test_refused_tcp_port_fails_with_its_finding(self):
        with SimulatedSite(refuse_tcp=444, speed_test=False) as site:
            done, text = self.assess(site)
        self.assertEqual(done.returncode, 1, text + done.stderr)
        self.assertEqual(verdict(text, "Tunnel TCP"), "FAIL", text)
        self.assertEqual(verdict(text, "Tunnel UDP"), "PASS", text)
        words = " ".join(text.split())  # findings wrap
        self.assertIn("TCP 444 to tunnel-east.orvantis.cloud", words)
        self.assertIn("was refused. A firewall may be rejecting outbound TCP", words)
        self.assertTrue(os.path.exists(self.report))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"])
