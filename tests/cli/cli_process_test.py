"""The built site-assessment-cli as a user runs it: arguments, exit statuses,
the JSON document against its schema, progress only on a terminal, and a run
stopped by a signal.

Runs without network: `unshare --net` gives the program a network namespace
whose only device is a loopback that is down.
"""
import html
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import jsonschema

CLI = os.environ["SITE_ASSESSMENT_CLI"]
SLOW_DISK = os.environ["SITE_ASSESSMENT_SLOW_DISK"]
SCHEMA = json.load(open(os.environ["SITE_ASSESSMENT_REPORT_SCHEMA"]))
TIMEOUT = 120


def run(*args, offline=True, stderr=subprocess.PIPE):
    command = (["unshare", "--net"] if offline else []) + [CLI, *args]
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=stderr, timeout=TIMEOUT, text=True)


def read_terminal(controller, until=None, timeout=TIMEOUT):
    """What the program showed on its terminal, up to `until` or its end."""
    shown = b""
    deadline = time.monotonic() + timeout
    while until is None or until not in shown:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([controller], [], [], left)[0]:
            raise TimeoutError("the terminal showed %r" % shown)
        try:
            chunk = os.read(controller, 4096)
        except OSError:  # the terminal's other end is closed
            break
        if not chunk:
            break
        shown += chunk
    return shown


# A site on loopback whose firewall drops the tunnel's UDP and every DNS query:
# names in a private /etc/hosts resolve, and a lookup of any other name, or a
# UDP probe, waits for an answer that never comes.
DROPPING_SITE = """
ip link set lo up
iptables -A INPUT -p udp -m multiport --dports 53,1194,1294 -j DROP
mount --bind "$1" /etc/hosts
mount --bind "$2" /etc/resolv.conf
shift 2
exec "$@"
"""


def check_metrics(test, path):
    """promtool, as a Prometheus server would, accepts the metrics file."""
    promtool = shutil.which("promtool")
    test.assertIsNotNone(promtool, "promtool is missing (Debian package prometheus)")
    with open(path, "rb") as metrics:
        checked = subprocess.run([promtool, "check", "metrics"], stdin=metrics,
                                 capture_output=True, text=True, timeout=TIMEOUT)
    test.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
    test.assertEqual(checked.stdout + checked.stderr, "", "no lint remarks either")


class Arguments(unittest.TestCase):
    def test_usage_errors_exit_two_and_list_the_regions(self):
        for args in (["--region", "north"], ["--region"], ["--timeout", "5"], ["WEST"],
                     ["--network", "fastest"], ["--network"], ["--speedtest", "maybe"],
                     ["--speedtest"], ["--report", "site.pdf"],
                     ["--report", "site.json", "--prometheus", "./site.json"]):
            with self.subTest(args=args):
                done = run(*args, offline=False)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertIn("Try 'site-assessment-cli --help'.", done.stderr)
        self.assertIn("(regions: EAST, WEST)", run("--region", "NORTH", offline=False).stderr)
        self.assertIn("(networks: auto, speedtest.net, cloudflare)",
                      run("--network=Fastest", offline=False).stderr)

    def test_help_and_version(self):
        self.assertIn("--region EAST|WEST", run("--help", offline=False).stdout)
        version = run("--version", offline=False)
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^site-assessment-cli \d+\.\d+\.\d+\n$")


class OfflineRun(unittest.TestCase):
    def test_json_document_matches_its_schema(self):
        for region in ("EAST", "WEST"):
            with self.subTest(region=region):
                done = run("--json", "--region", region)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stderr, "", "no progress when stderr is no terminal")
                report = json.loads(done.stdout)
                jsonschema.validate(report, SCHEMA)
                self.assertEqual(report["region"], region)
                self.assertEqual(report["gateway"], f"tunnel-{region.lower()}.orvantis.cloud")
                self.assertFalse(report["overall_ok"])
                self.assertEqual(report["dns_result"]["target"], "api-east.orvantis.cloud")
                self.assertIsNone(report["speed_results"])
                self.assertEqual(report["speed_error"], "speedtest.net: could not resolve www.speedtest.net; "
                                                        "Cloudflare: could not resolve speed.cloudflare.com")
                self.assertEqual([f["network"] for f in report["speed_network_failures"]],
                                 ["speedtest.net", "Cloudflare"])

    def test_speed_test_off(self):
        with tempfile.TemporaryDirectory() as directory:
            metrics = os.path.join(directory, "site.prom")
            done = run("--json", "--speedtest", "off", "--prometheus", metrics)
            self.assertEqual(done.returncode, 1, done.stderr)
            report = json.loads(done.stdout)
            jsonschema.validate(report, SCHEMA)
            self.assertTrue(report["speed_skipped"])
            self.assertIsNone(report["speed_results"])
            self.assertIsNone(report["speed_error"])
            self.assertEqual(report["speed_network_failures"], [])
            speed_findings = [f for f in report["findings"] if f["check"] == "speedtest"]
            self.assertEqual([f["severity"] for f in speed_findings], ["warning"])
            self.assertIn("skipped", speed_findings[0]["text"])
            self.assertRegex(report["run"]["started_at"],
                             r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
            self.assertGreaterEqual(report["run"]["duration_s"], 0)
            check_metrics(self, metrics)
            with open(metrics, encoding="utf-8") as file:
                text = file.read()
            self.assertIn("site_assessment_run_success{", text)
            self.assertNotIn('check="speedtest"', text, "a skipped check neither passed nor failed")
            self.assertNotIn("site_assessment_speedtest_bytes", text)
            self.assertNotIn("site_assessment_cameras", text)

    def test_one_network_chosen(self):
        for network, error in (("speedtest.net", "speedtest.net: could not resolve www.speedtest.net"),
                               ("cloudflare", "Cloudflare: could not resolve speed.cloudflare.com")):
            with self.subTest(network=network):
                done = run("--json", "--network", network)
                self.assertEqual(done.returncode, 1, done.stderr)
                report = json.loads(done.stdout)
                jsonschema.validate(report, SCHEMA)
                self.assertEqual(report["speed_error"], error)
                self.assertEqual(len(report["speed_network_failures"]), 1)

    def test_plain_report(self):
        done = run()
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stdout.splitlines()
        self.assertIn("  Tunnel UDP  FAIL  Failed ports: 1194, 1294", lines)
        self.assertIn("  Tunnel TCP  FAIL  Failed ports: 443, 444", lines)
        self.assertIn("  Overall     FAIL", lines)
        self.assertIn("  Ping        --", lines)
        self.assertTrue(any(line.startswith("Speedtest unavailable: ") for line in lines))
        self.assertTrue(all(len(line) <= 80 for line in lines))

    def test_report_and_metrics_files(self):
        with tempfile.TemporaryDirectory() as directory:
            page = os.path.join(directory, "site.html")
            metrics = os.path.join(directory, "site.prom")
            done = run("--json", "--report", page, "--prometheus", metrics)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertEqual(done.stderr, "")
            report = json.loads(done.stdout)
            # Not connected: that finding first, the checks' own pointing to it.
            self.assertEqual([f["check"] for f in report["findings"]],
                             ["network", "udp", "tcp", "dns", "speedtest"])
            self.assertEqual(report["network_cause"], "offline")
            with open(page, encoding="utf-8") as document:
                content = document.read()
            self.assertTrue(content.startswith("<!DOCTYPE html>"))
            shown = html.unescape(content)
            for finding in report["findings"]:
                self.assertIn(finding["text"], shown)
                self.assertIn(finding["next_step"], shown)
            check_metrics(self, metrics)
            self.assertEqual(sorted(os.listdir(directory)), ["site.html", "site.prom"])

    def test_a_family_missing_after_a_successful_run_says_the_run_failed(self):
        with tempfile.TemporaryDirectory() as directory:
            metrics = os.path.join(directory, "site.prom")
            done = run("--speedtest", "off", "--prometheus", metrics)
            self.assertEqual(done.returncode, 1, done.stderr)
            with open(metrics) as file:
                self.assertRegex(file.read(), r"(?m)^site_assessment_run_success\{[^}]*\} 1$")

            # The namespace's only device is loopback: no IPv6 address to test from.
            done = run("--ip", "6", "--speedtest", "off", "--prometheus", metrics)
            self.assertEqual(done.returncode, 3)
            self.assertEqual(done.stdout, "")
            self.assertEqual(done.stderr, "site-assessment-cli: --ip 6: this computer has no IPv6 "
                             "address (loopback and link-local aside), so nothing can be tested "
                             "over IPv6\n")
            with open(metrics) as file:
                text = file.read()
            self.assertRegex(text, r"(?m)^site_assessment_run_success\{[^}]*\} 0$")
            self.assertNotIn("site_assessment_pass", text, "last run's verdict is gone")
            check_metrics(self, metrics)

    def test_words_in_any_letter_case(self):
        done = run("--json", "--region", "west", "--network", "Cloudflare", "--speedtest", "OFF")
        self.assertEqual(done.returncode, 1, done.stderr)
        report = json.loads(done.stdout)
        jsonschema.validate(report, SCHEMA)
        self.assertEqual(report["region"], "WEST")
        self.assertEqual(report["options"]["network"], "cloudflare")
        self.assertTrue(report["speed_skipped"])

    def test_a_failed_start_still_prints_one_json_document(self):
        # The namespace's only device is loopback: no IPv4 address to test from.
        done = run("--json", "--ip", "4")
        self.assertEqual(done.returncode, 3)
        document = json.loads(done.stdout)
        jsonschema.validate(document, SCHEMA)
        self.assertIn("this computer has no IPv4 address", document["run_error"])
        self.assertEqual(document["options"]["ip"], "4")
        self.assertEqual(done.stderr, "site-assessment-cli: %s\n" % document["run_error"])

    def test_a_folder_that_cannot_be_written_ends_the_run_before_it_measures(self):
        # In a site whose firewall drops the tunnel's UDP and DNS, a run that
        # measures waits 2 s for the UDP replies and longer for the silent
        # resolver: an end well before that shows that nothing was sent.
        with tempfile.TemporaryDirectory() as directory:
            hosts = os.path.join(directory, "hosts")
            resolver = os.path.join(directory, "resolv.conf")
            with open(hosts, "w") as file:
                file.write("127.0.0.1 localhost\n127.0.0.1 tunnel-east.orvantis.cloud\n")
            with open(resolver, "w") as file:
                file.write("nameserver 127.0.0.1\n")
            metrics = os.path.join(directory, "site.prom")
            for report, reason in ((os.path.join(directory, "missing", "site.html"),
                                    "No such file or directory"),
                                   (os.path.join(hosts, "site.json"), "Not a directory")):
                with self.subTest(report=report):
                    done = subprocess.run(
                        ["unshare", "--net", "--mount", "sh", "-e", "-c", DROPPING_SITE, "site",
                         hosts, resolver, CLI, "--json", "--report", report, "--prometheus",
                         metrics],
                        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT)
                    self.assertEqual(done.returncode, 3)
                    reason = "could not write %s: %s; nothing was measured" % (report, reason)
                    self.assertEqual(done.stderr, "site-assessment-cli: %s\n" % reason)
                    document = json.loads(done.stdout)
                    jsonschema.validate(document, SCHEMA)
                    self.assertEqual(document["run_error"], reason)
                    # The run's own clock, which a loaded machine's start-up does not skew.
                    self.assertLess(document["run"]["duration_s"], 1.0,
                                    "a UDP probe waits 2 s for its reply")
                    with open(metrics) as file:
                        self.assertRegex(file.read(),
                                         r"(?m)^site_assessment_run_success\{[^}]*\} 0$")
                    check_metrics(self, metrics)

    def test_progress_on_a_terminal(self):
        controller, terminal = pty.openpty()
        try:
            done = run(stderr=terminal)
            os.close(terminal)
            terminal = -1
            shown = read_terminal(controller)
        finally:
            if terminal >= 0:
                os.close(terminal)
            os.close(controller)
        self.assertEqual(done.returncode, 1)
        text = shown.decode()
        self.assertIn("Tunnel UDP: probing tunnel-east.orvantis.cloud on ports 1194, 1294...", text)
        self.assertIn("Tunnel TCP: probing tunnel-east.orvantis.cloud on ports 443, 444...", text)
        self.assertIn("DNS: resolving api-east.orvantis.cloud...", text)
        self.assertIn("Speedtest: ", text)
        self.assertIn("Speedtest (speedtest.net): ", text)
        self.assertIn("Speedtest (Cloudflare): ", text)
        self.assertTrue(text.endswith("\r\x1b[K"), "the live line is erased before the report")
        self.assertTrue(done.stdout.startswith("SITE ASSESSMENT TOOL\n"))


class StoppedRun(unittest.TestCase):
    def test_a_signal_stops_the_run_and_writes_no_file(self):
        # Which wait the signal comes in: the gateway's name resolves, so the
        # UDP probe waits; or it is looked up from the silent resolver.
        named_gateway = "127.0.0.1 localhost\n127.0.0.1 tunnel-east.orvantis.cloud\n"
        unnamed_gateway = "127.0.0.1 localhost\n"
        for number, status, waiting, hosts_lines in (
                (signal.SIGINT, 130, "UDP probe", named_gateway),
                (signal.SIGTERM, 143, "UDP probe", named_gateway),
                (signal.SIGINT, 130, "name lookup", unnamed_gateway)):
            with self.subTest(signal=number.name, waiting=waiting), \
                    tempfile.TemporaryDirectory() as directory:
                hosts = os.path.join(directory, "hosts")
                resolver = os.path.join(directory, "resolv.conf")
                with open(hosts, "w") as file:
                    file.write(hosts_lines)
                with open(resolver, "w") as file:
                    file.write("nameserver 127.0.0.1\n")
                earlier = {os.path.join(directory, "site.html"): "an earlier report\n",
                           os.path.join(directory, "site.prom"): "an earlier run's metrics\n"}
                for path, content in earlier.items():
                    with open(path, "w") as file:
                        file.write(content)
                page, metrics = earlier
                controller, terminal = pty.openpty()
                try:
                    process = subprocess.Popen(
                        ["unshare", "--net", "--mount", "sh", "-e", "-c", DROPPING_SITE, "site",
                         hosts, resolver, CLI, "--report", page, "--prometheus", metrics],
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=terminal)
                    os.close(terminal)
                    terminal = -1
                    shown = read_terminal(controller, until=b"Tunnel UDP: probing")
                    time.sleep(0.5)  # well into the wait for the first reply
                    sent = time.monotonic()
                    process.send_signal(number)
                    stdout, _ = process.communicate(timeout=TIMEOUT)
                    took = time.monotonic() - sent
                    shown += read_terminal(controller)
                finally:
                    if terminal >= 0:
                        os.close(terminal)
                    os.close(controller)
                print("%s in the %s stopped the run in %.0f ms" % (number.name, waiting, took * 1000),
                      file=sys.stderr)
                self.assertEqual(process.returncode, status)
                self.assertLess(took, 1.0)
                self.assertEqual(stdout, b"", "a stopped run prints no report")
                text = shown.decode()
                self.assertTrue(text.endswith("\r\x1b[K" + "site-assessment-cli: stopped\r\n"), text)
                for path, content in earlier.items():
                    with open(path) as file:
                        self.assertEqual(file.read(), content)
                self.assertEqual(sorted(os.listdir(directory)),
                                 ["hosts", "resolv.conf", "site.html", "site.prom"])


def signal_taken(pid, number):
    """Whether the process has taken the signal from its pending set."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("ShdPnd:"):
                return not int(line.split()[1], 16) & (1 << (number - 1))
    return True


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.01)


class InterruptedWrite(unittest.TestCase):
    """Signals while the metrics are on their way to a slow disk: what is left
    in the directory, and the exit status."""

    def setUp(self):
        # Without it the program never waits in its write, and every case
        # would wait for a write that never begins.
        if not os.path.isfile(SLOW_DISK):
            self.fail("the slow-disk interposer %s is not built "
                      "(cmake --build ... --target slow_disk_interposer)" % SLOW_DISK)

    def test_signals_and_a_kill_during_the_write(self):
        before = "an earlier run's metrics\n"
        for signals, status, written in (
                ([signal.SIGINT], 1, True),  # the run is done: its results are kept
                ([signal.SIGINT, signal.SIGINT], 130, False),
                ([signal.SIGTERM, signal.SIGTERM], 143, False),
                ([signal.SIGKILL], -signal.SIGKILL, False)):
            for unnamed_files in (True, False):
                with self.subTest(signals=[s.name for s in signals], unnamed_files=unnamed_files), \
                        tempfile.TemporaryDirectory() as directory, \
                        tempfile.TemporaryDirectory() as scratch:
                    metrics = os.path.join(directory, "site.prom")
                    with open(metrics, "w") as file:
                        file.write(before)
                    started = os.path.join(scratch, "fsync-started")
                    # Long enough for every signal to come during the wait;
                    # only the run that finishes its write waits it out.
                    delay = "2000" if written else "10000"
                    environment = dict(os.environ, SITE_ASSESSMENT_TEST_FSYNC_DELAY_MS=delay,
                                       SITE_ASSESSMENT_TEST_FSYNC_STARTED=started,
                                       ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                                       ":verify_asan_link_order=0")
                    if not unnamed_files:
                        environment["SITE_ASSESSMENT_TEST_NO_O_TMPFILE"] = "1"
                    # Preloaded into the program alone, not into unshare or env.
                    process = subprocess.Popen(
                        ["unshare", "--net", "env", "LD_PRELOAD=" + SLOW_DISK, CLI,
                         "--speedtest", "off", "--prometheus", metrics],
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, env=environment)
                    try:
                        wait_for(lambda: os.path.exists(started) or process.poll() is not None,
                                 "the write never began")
                        self.assertTrue(os.path.exists(started),
                                        "the program ended (%s) before its write began"
                                        % process.returncode)
                        for number in signals:
                            process.send_signal(number)
                            # Two of one kind sent at once would count as one.
                            wait_for(lambda: process.poll() is not None or
                                     signal_taken(process.pid, number), "signal not taken")
                        process.wait(timeout=TIMEOUT)
                    finally:
                        if process.poll() is None:
                            process.kill()
                            process.wait()
                    self.assertEqual(process.returncode, status)
                    with open(metrics) as file:
                        content = file.read()
                    if written:
                        self.assertIn("site_assessment_run_success{", content)
                    else:
                        self.assertEqual(content, before)
                    left = sorted(os.listdir(directory))
                    if signals == [signal.SIGKILL] and not unnamed_files:
                        # Nothing can clean up after a kill; the next run
                        # removes what is older than an hour.
                        self.assertEqual(len(left), 2, left)
                        self.assertTrue(left[0].startswith(".site.prom.tmp-"), left)
                        an_hour_ago = time.time() - 3601
                        os.utime(os.path.join(directory, left[0]), (an_hour_ago, an_hour_ago))
                        self.assertEqual(
                            run("--speedtest", "off", "--prometheus", metrics).returncode, 1)
                        left = sorted(os.listdir(directory))
                    self.assertEqual(left, ["site.prom"])


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("needs root for network namespaces; skipped")
        sys.exit(77)
    unittest.main()
