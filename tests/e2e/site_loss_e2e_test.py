"""site-assessment-cli on a simulated site whose link loses a share of its TCP
segments in each direction, and on the same site without loss: the speed test
counts the loss from its own connections and warns only about the lossy link."""
import json
import os
import subprocess
import unittest

import jsonschema

from simulated_site import SimulatedSite

CLI = os.environ["SITE_ASSESSMENT_CLI"]
SCHEMA = json.load(open(os.environ["SITE_ASSESSMENT_REPORT_SCHEMA"]))
RUN_TIMEOUT = 300


def run_on(site):
    done = site.run([CLI, "--json"], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                    timeout=RUN_TIMEOUT)
    report = json.loads(done.stdout)
    jsonschema.validate(report, SCHEMA)
    text = site.run([CLI], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                    timeout=RUN_TIMEOUT).stdout
    return report, text


def loss_findings(report):
    return [f for f in report["findings"]
            if f["check"] == "speedtest" and "lost packets" in f["text"]]


class LossyLink(unittest.TestCase):
    def test_one_percent_each_way_is_counted_and_warned_about(self):
        with SimulatedSite(lose_percent=1.0) as site:
            report, text = run_on(site)
        speed = report["speed_results"]
        self.assertIsNotNone(speed, report["speed_error"])
        upload = speed["upload_loss"]
        self.assertEqual(upload["method"], "retransmitted segments")
        self.assertGreaterEqual(upload["ratio"], 0.005, upload)
        self.assertLessEqual(upload["ratio"], 0.02, upload)
        self.assertGreater(upload["counted"], 5_000)
        self.assertIsNotNone(speed["download_loss"])
        findings = loss_findings(report)
        self.assertEqual(len(findings), 1, report["findings"])
        self.assertIn("of the upload (segments sent again)", findings[0]["text"])
        self.assertIn("Ask for the link to be checked", findings[0]["next_step"])
        self.assertIn("  Loss        ", text)
        self.assertIn("lost packets during the speed test", " ".join(text.split()))

    def test_a_clean_link_reads_about_nothing_and_says_nothing(self):
        with SimulatedSite() as site:
            report, text = run_on(site)
        speed = report["speed_results"]
        self.assertIsNotNone(speed, report["speed_error"])
        for direction in ("download_loss", "upload_loss"):
            self.assertIsNotNone(speed[direction], direction)
            self.assertLess(speed[direction]["ratio"], 0.001, speed[direction])
        self.assertEqual(loss_findings(report), [])
        self.assertIn("  Loss        0.00 % down", text)


if __name__ == "__main__":
    unittest.main()
