"""site-assessment-cli inside a simulated site: the real host names through the
system resolver, real OpenVPN servers, and the speed test over HTTPS trusted
through the system's CA bundle, as on an installer's machine."""
import html
import json
import os
import subprocess
import sys
import tempfile
import unittest

import jsonschema

from simulated_site import (CHECK_HOST, EAST_GATEWAY, EAST_GATEWAY6, EDGE_HOST, NET_ADDRESS,
                            PORTAL_ADDRESS, SPEED_SERVER_HOST, SimulatedSite)

CLI = os.environ["SITE_ASSESSMENT_CLI"]
SCHEMA = json.load(open(os.environ["SITE_ASSESSMENT_REPORT_SCHEMA"]))
RUN_TIMEOUT = 300
# Where nothing listens: a proxy the environment names that refuses every connection.
DEAD_PROXY = "http://%s:3128" % NET_ADDRESS


def beyond_rounding(findings):
    """The findings but the camera estimate's rounding warning: the shaped link
    measures a little above or below its rate, so whether the estimate rounds
    up is the measurement's, not the site's."""
    return [f for f in findings
            if not (f["check"] == "speedtest" and f["severity"] == "warning"
                    and "is rounded up" in f["text"])]


class SimulatedSiteRun(unittest.TestCase):
    def test_full_run_passes_with_speed_results(self):
        """With a proxy in the environment and --proxy none, the speed test goes
        direct; without --proxy none it goes through the proxy and says so."""
        proxied = dict(os.environ, https_proxy=DEAD_PROXY)
        with SimulatedSite() as site:
            done = site.run([CLI, "--json", "--proxy", "none"], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=RUN_TIMEOUT, env=proxied)
            queries = site.dns_queries()
            checks = site.connectivity_checks()
            through_proxy = site.run([CLI, "--json"], stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, timeout=RUN_TIMEOUT,
                                     env=proxied)
            through_proxy_text = site.run([CLI, "--speedtest", "on"], stdin=subprocess.DEVNULL,
                                          capture_output=True, text=True, timeout=RUN_TIMEOUT,
                                          env=proxied)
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

        # One connectivity check, made beside the checks, before the speed test.
        self.assertEqual(checks, ["/generate_204"])
        self.assertLess(first[CHECK_HOST], first_speedtest)
        self.assertEqual(report["connectivity_check"]["outcome"], "no-content")
        self.assertIsNone(report["network_cause"])
        self.assertIsNone(report["speedtest_proxy"])
        self.assertEqual(beyond_rounding(report["findings"]), [])

        self.assertEqual(through_proxy.returncode, 0, through_proxy.stderr)
        proxy_report = json.loads(through_proxy.stdout)
        jsonschema.validate(proxy_report, SCHEMA)
        self.assertEqual(proxy_report["speedtest_proxy"],
                         {"variable": "https_proxy", "url": DEAD_PROXY})
        self.assertIsNone(proxy_report["speed_results"])
        speed_findings = [f for f in proxy_report["findings"] if f["check"] == "speedtest"]
        self.assertEqual(len(speed_findings), 1, proxy_report["findings"])
        self.assertIn("going through the proxy %s that https_proxy names" % DEAD_PROXY,
                      speed_findings[0]["text"])
        self.assertIn("--proxy none", speed_findings[0]["next_step"])
        self.assertNotIn("web filter", speed_findings[0]["next_step"])
        self.assertIn("  Proxy       %s (from https_proxy); the tunnel probes went" % DEAD_PROXY,
                      through_proxy_text.stdout)

    def test_login_page_is_named_instead_of_the_firewall(self):
        """A guest network behind a login page: one finding says so, first, and
        none asks IT to open ports to the login page. The same network giving
        the connectivity check its 204 gets no such finding."""
        for mode in ("portal", "open"):
            with self.subTest(mode=mode), tempfile.TemporaryDirectory() as directory, \
                    SimulatedSite(login_page=mode) as site:
                metrics = os.path.join(directory, "site.prom")
                done = site.run([CLI, "--json", "--prometheus", metrics],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=RUN_TIMEOUT)
                checks = site.connectivity_checks()
                with open(metrics) as exposition:
                    samples = exposition.read()
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                report = json.loads(done.stdout)
                jsonschema.validate(report, SCHEMA)
                self.assertEqual(checks, ["/generate_204"])
                # The verdicts stay those the checks measured.
                self.assertFalse(report["udp_ok"])
                self.assertFalse(report["tcp_ok"])
                self.assertEqual(report["dns_result"]["status"], "resolved")
                for result in report["udp_results"]:
                    self.assertEqual(result["addresses_tried"], [PORTAL_ADDRESS])
                words = " ".join(f["text"] + " " + f["next_step"] for f in report["findings"])
                intercepted = 'site_assessment_network_intercepted{region="EAST",' \
                              'gateway="tunnel-east.orvantis.cloud"} %d\n'
                if mode == "portal":
                    self.assertEqual(report["network_cause"], "login-page")
                    first = report["findings"][0]
                    self.assertEqual((first["check"], first["severity"]), ("network", "error"))
                    self.assertTrue(first["text"].startswith(
                        "This network shows a login page (HTTP was redirected to "
                        "http://portal.example/login; tunnel-east.orvantis.cloud and other "
                        "names resolve to %s" % PORTAL_ADDRESS), first["text"])
                    self.assertNotIn("allow outbound", words)
                    self.assertNotIn("firewall", words)
                    self.assertEqual(words.count("Sign in to it"), 1)
                    self.assertIn(intercepted % 1, samples)
                else:
                    self.assertIsNone(report["network_cause"])
                    self.assertEqual(report["connectivity_check"]["outcome"], "no-content")
                    self.assertNotIn("login page", words)
                    self.assertIn("Ask the site's IT to allow outbound UDP 1194 and 1294", words)
                    self.assertIn(intercepted % 0, samples)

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

    def test_servers_listed_and_the_one_asked_for_measured(self):
        with SimulatedSite() as site:
            def cli(*args):
                return site.run([CLI, *args], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=RUN_TIMEOUT)
            listed = cli("--list-servers")
            asked = cli("--json", "--server", "1")
            unlisted = cli("--json", "--server", "2")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(listed.stdout.splitlines(),
                         ["ID  Sponsor  Name  Country  Distance",
                          "1   ACME     Lyon  France   12 km"])

        self.assertEqual(asked.returncode, 0, asked.stdout + asked.stderr)
        report = json.loads(asked.stdout)
        jsonschema.validate(report, SCHEMA)
        self.assertEqual(report["speed_results"]["server"], "ACME - Lyon, France")
        self.assertEqual(report["options"]["server"], "1")
        self.assertEqual(report["options"]["network"], "speedtest.net")
        self.assertEqual(report["options"]["server_choice"], "chosen with --server 1")

        # A server the list does not name: the speed test fails, and no other
        # server or network measures instead.
        self.assertEqual(unlisted.returncode, 0, "the speed test does not decide the status")
        report = json.loads(unlisted.stdout)
        jsonschema.validate(report, SCHEMA)
        self.assertIsNone(report["speed_results"])
        self.assertIn("lists no server 2", report["speed_error"])
        self.assertEqual([f["network"] for f in report["speed_network_failures"]],
                         ["speedtest.net"])

    def test_filtered_udp_is_explained_in_text_json_report_and_metrics(self):
        finding = ("No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud (%s). "
                   "Outbound UDP to these ports is probably blocked." % EAST_GATEWAY)
        next_step = "Ask the site's IT to allow outbound UDP 1194 and 1294 to this address."
        with tempfile.TemporaryDirectory() as directory, SimulatedSite(drop_udp=True) as site:
            page = os.path.join(directory, "site.html")
            metrics = os.path.join(directory, "site.prom")
            done = site.run([CLI, "--json", "--report", page, "--prometheus", metrics],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=RUN_TIMEOUT)
            plain = site.run([CLI], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=RUN_TIMEOUT)
            with open(page, encoding="utf-8") as document:
                shown = html.unescape(document.read())
            promtool = subprocess.run(["promtool", "check", "metrics"], stdin=open(metrics),
                                      capture_output=True, text=True, timeout=60)
            with open(metrics) as exposition:
                samples = exposition.read()

        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(done.stderr, "")
        report = json.loads(done.stdout)
        jsonschema.validate(report, SCHEMA)
        self.assertFalse(report["udp_ok"])
        for result in report["udp_results"]:
            self.assertEqual(result["status"], "inconclusive", result["message"])
            self.assertEqual(result["addresses_tried"], [EAST_GATEWAY])
        self.assertTrue(report["tcp_ok"])
        self.assertIsNotNone(report["speed_results"], report["speed_error"])
        self.assertEqual(beyond_rounding(report["findings"]),
                         [{"check": "udp", "severity": "error", "text": finding,
                           "next_step": next_step}])

        self.assertEqual(plain.returncode, 1, plain.stderr)
        lines = plain.stdout.splitlines()
        section = " ".join(" ".join(lines[lines.index("Findings") + 1:]).split())
        self.assertIn("Tunnel UDP ERROR " + finding + " Next step: " + next_step, section)

        self.assertIn(finding, shown)
        self.assertIn(next_step, shown)

        self.assertEqual(promtool.returncode, 0, promtool.stdout + promtool.stderr)
        site_labels = 'region="EAST",gateway="tunnel-east.orvantis.cloud"'
        self.assertIn('site_assessment_check_pass{%s,check="udp"} 0\n' % site_labels, samples)
        self.assertIn('site_assessment_check_pass{%s,check="tcp"} 1\n' % site_labels, samples)
        self.assertIn("site_assessment_upload_bytes_per_second{%s," % site_labels, samples)

    def test_dual_stack_site_dropping_udp_over_ipv6(self):
        """The verdict stays as the resolver's order gives it, the finding names
        the IPv4 address that answered, and --ip 4 passes the UDP check."""
        with SimulatedSite(dual_stack=True, drop_udp6=True, speed_test=False) as site:
            runs = {args: site.run([CLI, "--json", *args], stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=RUN_TIMEOUT)
                    for args in ((), ("--ip", "4"), ("--ip", "6"))}
        reports = {}
        for args, done in runs.items():
            self.assertEqual(done.stderr, "", args)
            reports[args] = json.loads(done.stdout)
            jsonschema.validate(reports[args], SCHEMA)

        default = reports[()]
        self.assertEqual(runs[()].returncode, 1)
        self.assertFalse(default["udp_ok"])
        for result in default["udp_results"]:
            self.assertEqual(result["status"], "inconclusive", result["message"])
            self.assertEqual(result["addresses_tried"], [EAST_GATEWAY6])
            self.assertEqual([(f["family"], f["address"], f["status"]) for f in result["families"]],
                             [("IPv6", EAST_GATEWAY6, "inconclusive"),
                              ("IPv4", EAST_GATEWAY, "reachable")])
        self.assertTrue(default["tcp_ok"])
        udp_findings = [f for f in default["findings"] if f["check"] == "udp"]
        self.assertEqual(udp_findings, [{
            "check": "udp", "severity": "error",
            "text": "No answer on UDP 1194 or 1294 over IPv6 (%s); over IPv4 (%s) the gateway "
                    "answered. Cameras that connect over IPv4 will reach it."
                    % (EAST_GATEWAY6, EAST_GATEWAY),
            "next_step": "Ask the site's IT to check their IPv6 firewall rule for outbound UDP "
                         "1194 and 1294 to %s: over IPv4 the same traffic passes." % EAST_GATEWAY6}])

        for args, family, address, udp_ok in ((("--ip", "4"), "IPv4", EAST_GATEWAY, True),
                                              (("--ip", "6"), "IPv6", EAST_GATEWAY6, False)):
            report = reports[args]
            self.assertEqual(report["udp_ok"], udp_ok, args)
            self.assertTrue(report["tcp_ok"], args)
            for result in report["udp_results"] + report["tcp_results"]:
                self.assertEqual(result["addresses_tried"], [address], args)
                self.assertEqual([f["family"] for f in result["families"]], [family], args)
        # The API name has an IPv4 address only.
        self.assertEqual(runs[("--ip", "4")].returncode, 0)
        self.assertEqual(reports[("--ip", "6")]["dns_result"]["status"], "failed")


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("needs root for network namespaces; skipped")
        sys.exit(77)
    unittest.main()
