#!/usr/bin/env python3
"""Accuracy, duration and latency under load of the speed-test client on shaped links.

    sudo python3 bench/speedtest_bench.py [options] build/default/bench/speedtest_bench_client

Options:
  --rtt MS[,MS...]       round-trip times to add (default 0); above 0 needs --rttdelay
  --rttdelay PATH        the NFQUEUE delay tool (rttdelay.py) that adds them
  --links D/U[@Q][,...]  download/upload rates in Mbit/s, each optionally with its own
                         queue in ms (default 10/5,50/10,200/50,1000/1000)
  --queue-ms MS          how long the shaped queue may hold data (tbf latency, default 20)
                         where a link names none; a few hundred ms gives the deep queue of
                         a bloated home router
  --deep-queue           the deep-queue rows instead of --links: 2/1 Mbit/s with a 4000 ms
                         queue and 10/2 with 2000 ms, as LTE routers and older cable
                         modems have them, with the loss-based sender
  --congestion NAME      the TCP congestion control of every sender (default: the
                         system's; reno with --deep-queue), so that a loss-based sender
                         fills the queue as it would at such a site
  --json FILE            also append every row as a JSON line to FILE, the
                         client's per-interval rates included
  --no-settle            the client runs every phase its whole fixed plan (for
                         trying settle rules on the rates: bench/settle_rules.py)
  --networks N[,N...]    speedtest.net, cloudflare (default both: one row each per link)
  --loss PERCENT         drops that share of the TCP segments where they arrive, in
                         each direction (segmentation offload off on every veth, so
                         that the rule sees segments): a link that loses packets by
                         itself, beside the queue's own drops
  --whole-run CLI        also runs the whole command-line program (every check, then the
                         speed test on the same network) and adds its duration, peak RSS
                         and CPU time (user + system) to the row; the JSON row also has
                         the duration of the checks alone (--speedtest off)

Needs root, iproute2 (tc with tbf), iptables, dnsmasq, nftables and ethtool (--loss), iperf3, iputils-ping,
openssl and python3. Builds three network namespaces: client (198.18.0.1),
router, and server (198.18.1.2, and 198.18.1.3 for Cloudflare's edge), joined
by two veth pairs. The router shapes each direction with a tbf qdisc on the
interface that leaves towards the receiver, so the senders' packets queue in
the router, not in their own host, where TCP would hold them back before they
could fill the queue. In the server namespace run a
dnsmasq that resolves www.speedtest.net, c.speedtest.net, the test servers'
names, speed.cloudflare.com and the connectivity check's cp.cloudflare.com to the
server (the tunnel gateways' names to an address of the server where nothing
listens, so that those checks end at once), a web server there that answers the
connectivity check with a 204 as on an open network,
the HTTPS stand-in of both
networks (tests/fixtures/speedtest_standin.py) and an iperf3 server.
Round-trip times come from the delay tool, bound to an NFQUEUE in the server
namespace that holds everything the client sends to the server (TCP, ICMP,
DNS alike): the kernel here has no netem.

For each round-trip time and link it pings the idle link, measures iperf3
goodput in both directions, then runs one whole speed test (choice, download,
upload) per network with the real client while ping runs beside it, and prints: the speed
test's duration, measured / iperf3 per direction, the client's and iperf3's
rates over the most TCP payload the shaped link carries (1448 of each
1514-byte frame), and the client's latency
under load next to the median ping over the last three seconds of the same
phase, i.e. on the same link under the same load (latencies in ms; idle: ICMP
ping, then the client's own ping; "> " marks the client's lower bounds, where
its probes were still waiting at the median).
The client namespace trusts the system's CA bundle plus the stand-in's CA (one
file, mounted over /etc/ssl by `ip netns exec`), so that both clients load a CA
store of the usual size.
Everything it starts is stopped by PID and the namespaces are deleted, also
on failure.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(HERE, "..", "tests", "fixtures", "speedtest_standin.py")
NO_CONTENT_SERVER = os.path.join(HERE, "no_content_server.py")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))
from lossy_link import lose_tcp_segments  # noqa: E402
CLIENT_ADDRESS = "198.18.0.1"
ROUTER_CLIENT_SIDE = "198.18.0.254"
SERVER_ADDRESS = "198.18.1.2"
ROUTER_SERVER_SIDE = "198.18.1.254"
SERVER_NAMES = ["st1.bench.test", "st2.bench.test", "st3.bench.test"]
DIRECTORY_NAMES = ["www.speedtest.net", "c.speedtest.net"]
EDGE_ADDRESS = "198.18.1.3"
EDGE_NAME = "speed.cloudflare.com"
# Where the tunnel gateways' names lead: an address of the server with no listener.
GATEWAY_ADDRESS = "198.18.1.4"
GATEWAY_NAMES = ["tunnel-east.orvantis.cloud", "tunnel-west.orvantis.cloud"]
# The program's connectivity check: answered with a 204 by the server, as on an open network.
CONNECTIVITY_CHECK_NAME = "cp.cloudflare.com"
SYSTEM_CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
NETWORKS = ["speedtest.net", "cloudflare"]
DEFAULT_LINKS = "10/5,50/10,200/50,1000/1000"
DEEP_QUEUE_LINKS = "2/1@4000,10/2@2000"
DEEP_QUEUE_CONGESTION = "reno"
NFQUEUE = 0
IPERF_STREAMS = 8
# (counted, omitted) seconds of iperf3, whose -t counts after the omitted ones:
# the client's fixed-plan ramp-up is omitted, and the count ends 10 s into the
# transfer, where a BBR sender first drains its queue to probe the round-trip
# time; that dip (2-3 % over 8 s) lies beyond every window the client reports.
IPERF_DOWNLOAD = (8, 2)
IPERF_UPLOAD = (7, 3)
# What a shaped link carries as TCP payload: tbf counts whole Ethernet frames,
# and a 1500-byte MTU with TCP timestamps leaves 1448 of each 1514 bytes.
TCP_PAYLOAD_PER_FRAME = 1448 / 1514
PING_INTERVAL_S = 0.2
IDLE_PINGS = 10
STEP_TIMEOUT = 120
# With -D: "[1765712345.123456] 64 bytes from ...: icmp_seq=3 ttl=64 time=21.4 ms"
PING_REPLY = re.compile(r"^\[([\d.]+)\].*time=([\d.]+) ms", re.MULTILINE)
# The span of a phase that its loaded figure stands for: the settled span.
LOADED_SPAN_S = 3.0
# Time for a queue left by the previous step to drain before the idle ping,
# beyond the time the queue may hold data.
DRAIN_S = 2.0
# Sockets that a finished test closed go on sending what they hold; on a slow
# link with a deep queue that takes a while, and it is waited for this long at most.
SOCKETS_DRAIN_S = 180


def run(*command, **kwargs):
    return subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=STEP_TIMEOUT, **kwargs)


def ping_replies(output):
    """(arrival time since the epoch, round trip in ms) from the output of ping -D."""
    return [(float(stamp), float(rtt)) for stamp, rtt in PING_REPLY.findall(output)]


def median_between(replies, start, end):
    rtts = [rtt for stamp, rtt in replies if start <= stamp <= end]
    return statistics.median(rtts) if rtts else None


class Bench:
    def __init__(self, client_binary, rttdelay, settle, congestion, whole_run=None, loss_percent=0):
        self.client_command = [os.path.abspath(client_binary)]
        self.whole_run_command = [os.path.abspath(whole_run)] if whole_run else None
        self.settle = settle
        self.rttdelay_tool = rttdelay
        self.congestion = congestion
        self.loss_percent = loss_percent
        self.queue_ms = 0
        tag = "stb%d" % os.getpid()
        self.client_ns, self.router_ns, self.server_ns = tag + "c", tag + "r", tag + "s"
        self.work = tempfile.mkdtemp(prefix="speedtest-bench-")
        self.netns_etc = os.path.join("/etc/netns", self.client_ns)
        self.processes = []
        self.delay = None

    def __enter__(self):
        try:
            self.build_link()
            self.start_services()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        self.set_rtt(0)
        for process in reversed(self.processes):
            self.stop(process)
        for ns in (self.client_ns, self.router_ns, self.server_ns):
            subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.netns_etc, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def build_link(self):
        c, r, s = self.client_ns, self.router_ns, self.server_ns
        for ns in (c, r, s):
            run("ip", "netns", "add", ns)
            run("ip", "-n", ns, "link", "set", "lo", "up")
        # The router's side of each pair is named after the host it leads to.
        for host, address, gateway in ((c, CLIENT_ADDRESS, ROUTER_CLIENT_SIDE),
                                       (s, SERVER_ADDRESS, ROUTER_SERVER_SIDE)):
            run("ip", "link", "add", "veth0", "netns", host, "type", "veth", "peer", "name", self.towards(host),
                "netns", r)
            run("ip", "-n", host, "addr", "add", address + "/24", "dev", "veth0")
            run("ip", "-n", host, "link", "set", "veth0", "up")
            run("ip", "-n", host, "route", "add", "default", "via", gateway)
            run("ip", "-n", r, "addr", "add", gateway + "/24", "dev", self.towards(host))
            run("ip", "-n", r, "link", "set", self.towards(host), "up")
        for extra in (EDGE_ADDRESS, GATEWAY_ADDRESS):
            run("ip", "-n", s, "addr", "add", extra + "/32", "dev", "veth0")
        run("ip", "netns", "exec", r, "sysctl", "-qw", "net.ipv4.ip_forward=1")
        if self.loss_percent:
            self.lose_segments()
        if self.congestion:
            for ns in (c, s):
                run("ip", "netns", "exec", ns, "sysctl", "-qw", "net.ipv4.tcp_congestion_control=" + self.congestion)
        os.makedirs(self.netns_etc)
        with open(os.path.join(self.netns_etc, "resolv.conf"), "w") as out:
            out.write("nameserver %s\n" % SERVER_ADDRESS)

    def lose_segments(self):
        """Drops loss_percent of the TCP segments that arrive at the client and at the server."""
        lose_tcp_segments(self.loss_percent, [self.client_ns, self.server_ns],
                          [(self.client_ns, "veth0"), (self.server_ns, "veth0"),
                           (self.router_ns, "to-client"), (self.router_ns, "to-server")])

    def towards(self, ns):
        return "to-client" if ns == self.client_ns else "to-server"

    def shape(self, receiver_ns, mbps, queue_ms):
        """Shapes what the router sends towards receiver_ns."""
        # A bucket of 2 ms at the rate, at least a few full frames.
        burst = max(16 * 1024, int(mbps * 1e6 / 8 * 0.002))
        run("tc", "-n", self.router_ns, "qdisc", "replace", "dev", self.towards(receiver_ns), "root", "tbf", "rate",
            "%dmbit" % mbps, "burst", str(burst), "latency", "%dms" % queue_ms)

    def delay_rules(self, action):
        return [["ip", "netns", "exec", self.server_ns, "iptables", "-t", "raw", action, "PREROUTING", "-i",
                 "veth0", "-d", address, "-j", "NFQUEUE", "--queue-num", str(NFQUEUE)]
                for address in (SERVER_ADDRESS, EDGE_ADDRESS)]

    def set_rtt(self, rtt_ms):
        """Holds what the client sends to the server for rtt_ms (0: not at all)."""
        if self.delay is not None:
            for rule in self.delay_rules("-D"):
                subprocess.run(rule, stderr=subprocess.DEVNULL)
            self.stop(self.delay)
            self.delay = None
        if rtt_ms == 0:
            return
        # The queue is bound first, then the rule hands packets to it.
        self.delay = subprocess.Popen(
            ["ip", "netns", "exec", self.server_ns, sys.executable, self.rttdelay_tool, "--queue", str(NFQUEUE),
             "--delay-ms", str(rtt_ms), "--pidfile", os.path.join(self.work, "rttdelay.pid")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        if "bound" not in self.delay.stdout.readline():
            raise RuntimeError("the delay tool did not bind its queue")
        for rule in self.delay_rules("-A"):
            run(*rule)

    def spawn(self, ns, *command, **kwargs):
        process = subprocess.Popen(["ip", "netns", "exec", ns, *command], stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def start_services(self):
        s = self.server_ns
        names = DIRECTORY_NAMES + SERVER_NAMES
        self.spawn(s, "dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                   "--bind-interfaces", "--listen-address=" + SERVER_ADDRESS, "--user=root",
                   *["--address=/%s/%s" % (name, SERVER_ADDRESS) for name in names],
                   "--address=/%s/%s" % (EDGE_NAME, EDGE_ADDRESS),
                   "--address=/%s/%s" % (CONNECTIVITY_CHECK_NAME, SERVER_ADDRESS),
                   *["--address=/%s/%s" % (name, GATEWAY_ADDRESS) for name in GATEWAY_NAMES],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.spawn(s, "iperf3", "--server", "--bind", SERVER_ADDRESS, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        no_content = self.spawn(s, sys.executable, NO_CONTENT_SERVER, SERVER_ADDRESS, "80", stdout=subprocess.PIPE,
                                text=True)
        if not no_content.stdout.readline():
            raise RuntimeError("the connectivity check's server did not start")
        certs = os.path.join(self.work, "certs")
        run(sys.executable, STANDIN, "make-certs", certs, *names, EDGE_NAME)
        self.ca_file = self.trust(os.path.join(certs, "ca.pem"))
        scenario = {
            "cert": os.path.join(certs, "server.pem"), "key": os.path.join(certs, "server.key"),
            "directory": {"listen": SERVER_ADDRESS + ":443"},
            "servers": [{"id": str(i + 1), "name": "Bench %d" % (i + 1), "sponsor": "Stand-in",
                         "country": "Testland", "listen": "%s:%d" % (SERVER_ADDRESS, 8080 + i),
                         "host": "%s:%d" % (name, 8080 + i)} for i, name in enumerate(SERVER_NAMES)],
            "edge": {"listen": EDGE_ADDRESS + ":443", "colo": "FRA", "city": "Bench", "country": "Testland"},
        }
        path = os.path.join(self.work, "scenario.json")
        with open(path, "w") as out:
            json.dump(scenario, out)
        standin = self.spawn(s, sys.executable, STANDIN, "serve", path, stdout=subprocess.PIPE, text=True)
        if not standin.stdout.readline():
            raise RuntimeError("the speed-test stand-in did not start")

    def trust(self, ca):
        """The client namespace's CA bundle: the system's and the stand-in's CA."""
        ssl = os.path.join(self.netns_etc, "ssl")
        os.makedirs(os.path.join(ssl, "certs"))
        bundle = os.path.join(ssl, "certs", "ca-certificates.crt")
        with open(bundle, "w") as out:
            for part in (SYSTEM_CA_BUNDLE, ca):
                with open(part) as source:
                    out.write(source.read())
        if os.path.exists("/etc/ssl/openssl.cnf"):
            shutil.copy("/etc/ssl/openssl.cnf", ssl)
        return bundle

    def ping(self, count):
        return ["ip", "netns", "exec", self.client_ns, "ping", "-D", "-n", "-i", str(PING_INTERVAL_S), "-c",
                str(count), "-W", "5", SERVER_ADDRESS]

    def unsent_bytes(self):
        """What the hosts' TCP sockets, closed ones included, still have to send."""
        total = 0
        for ns in (self.client_ns, self.server_ns):
            for line in run("ip", "netns", "exec", ns, "ss", "-tanH", "exclude", "listening").stdout.splitlines():
                fields = line.split()
                if len(fields) >= 3 and fields[2].isdigit():
                    total += int(fields[2])
        return total

    def drain(self):
        deadline = time.monotonic() + SOCKETS_DRAIN_S
        while self.unsent_bytes() and time.monotonic() < deadline:
            time.sleep(0.5)
        time.sleep(DRAIN_S + self.queue_ms / 1000)

    def idle_ping(self):
        self.drain()
        return statistics.median(rtt for _, rtt in ping_replies(run(*self.ping(IDLE_PINGS)).stdout))

    def iperf_goodput(self, reverse):
        seconds, omit = IPERF_DOWNLOAD if reverse else IPERF_UPLOAD
        result = run("ip", "netns", "exec", self.client_ns, "iperf3", "--client", SERVER_ADDRESS, "--json",
                     "-P", str(IPERF_STREAMS), "-t", str(seconds), "-O", str(omit), *(["-R"] if reverse else []))
        return json.loads(result.stdout)["end"]["sum_received"]["bits_per_second"]

    def speed_test_with_ping(self, network):
        """The client's figures on the network, and ping's replies while it ran."""
        command = (self.client_command + [self.ca_file, "--network", network] +
                   ([] if self.settle else ["--no-settle"]))
        longest = sum(IPERF_DOWNLOAD) + sum(IPERF_UPLOAD) + 10
        # The stand-in may still be finishing the previous network's uploads.
        self.drain()
        pinger = subprocess.Popen(self.ping(int(longest / PING_INTERVAL_S)), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, text=True)
        try:
            result = subprocess.run(["ip", "netns", "exec", self.client_ns, *command],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True, timeout=STEP_TIMEOUT)
        finally:
            pinger.send_signal(signal.SIGINT)  # ping prints what it has and ends
            pings, _ = pinger.communicate(timeout=STEP_TIMEOUT)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip())
        return json.loads(result.stdout), ping_replies(pings)

    def whole_run(self, network):
        """Duration, peak RSS (MB) and CPU time (s) of the whole command-line run, and
        the duration of its checks without the speed test."""
        self.drain()
        seconds, usage, report = self.run_cli("--network", network)
        if report.get("speed_error"):
            raise RuntimeError("the whole run's speed test failed: " + report["speed_error"])
        check = report.get("connectivity_check") or {}
        if check.get("outcome") != "no-content":
            raise RuntimeError("the whole run's connectivity check was not answered as on an open network: %s"
                               % json.dumps(check))
        # The closed sockets of the speed test may still fill the queue, dropping the checks' packets.
        self.drain()
        checks_s, _, _ = self.run_cli("--speedtest", "off")
        return {"run_s": seconds, "run_peak_rss_mb": usage.ru_maxrss / 1024,
                "run_cpu_s": usage.ru_utime + usage.ru_stime, "checks_s": checks_s}

    def run_cli(self, *options):
        """Wall time, resource usage and JSON report of one run of the command-line program."""
        report_path = os.path.join(self.work, "whole-run.json")
        start = time.monotonic()
        with open(report_path, "w") as report:
            # ip netns exec execs the program in the same process: its usage is the program's.
            process = subprocess.Popen(["ip", "netns", "exec", self.client_ns, *self.whole_run_command,
                                        *options, "--json"],
                                       stdin=subprocess.DEVNULL, stdout=report, stderr=subprocess.DEVNULL)
        usage = self.wait_with_usage(process)
        seconds = time.monotonic() - start
        with open(report_path) as report:
            return seconds, usage, json.load(report)

    @staticmethod
    def wait_with_usage(process):
        """Reaps the process (killed after STEP_TIMEOUT) and returns its resource usage."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            pid, _, usage = os.wait4(process.pid, os.WNOHANG)
            if pid == process.pid:
                process.returncode = 0  # reaped here; Popen must not wait for it again
                return usage
            if time.monotonic() > deadline:
                process.kill()
                os.wait4(process.pid, 0)
                process.returncode = -signal.SIGKILL
                raise RuntimeError("the whole run did not end in %d s" % STEP_TIMEOUT)
            time.sleep(0.05)

    def measure(self, down_mbps, up_mbps, queue_ms, networks):
        """One row per network, against the same iperf3 figures."""
        self.shape(self.client_ns, down_mbps, queue_ms)
        self.shape(self.server_ns, up_mbps, queue_ms)
        self.queue_ms = queue_ms
        link = {"down_mbps": down_mbps, "up_mbps": up_mbps, "queue_ms": queue_ms,
                "congestion": self.congestion, "idle_ping_ms": self.idle_ping()}
        link["iperf_down_bps"] = self.iperf_goodput(reverse=True)
        link["iperf_up_bps"] = self.iperf_goodput(reverse=False)
        rows = []
        for network in networks:
            row = dict(link, network=network)
            test, replies = self.speed_test_with_ping(network)
            for direction in ("download", "upload"):
                end = test[direction + "_end_epoch"]
                row["ping_%s_ms" % direction] = median_between(
                    replies, end - LOADED_SPAN_S, end)
            row["test"] = test
            if self.whole_run_command:
                row.update(self.whole_run(network))
            rows.append(row)
        return rows


def link_label(down, up):
    return "%s/%s" % (down, up)


def latency(value, at_least=False):
    return "--" if value is None else ("> " if at_least else "") + "%.0f" % value


def percent(ratio):
    return "--" if ratio is None else "%.2f" % (ratio * 100)


def optional(row, key, form="%.1f"):
    """A whole-run figure, or -- where the whole run was not asked for."""
    return form % row[key] if key in row else "--"


HEADER = ("| network | link Mbit/s | queue ms | RTT | test s | whole run s | peak RSS MB | CPU s | down ratio | up ratio "
          "| of the link, down: ours / iperf3 | up: ours / iperf3 | idle ping / ours "
          "| jitter | loaded down: ours / ping | loaded up: ours / ping | loss % down / up |")


def link_payload_bps(mbps):
    """The most TCP payload a link shaped to mbps carries."""
    return mbps * 1e6 * TCP_PAYLOAD_PER_FRAME


def table_row(rtt, row):
    test = row["test"]
    down_link, up_link = link_payload_bps(row["down_mbps"]), link_payload_bps(row["up_mbps"])
    return ("| %s | %s | %d | %d | %.1f | %s | %s | %s | %.3f | %.3f | %.3f / %.3f | %.3f / %.3f | %s / %s | %.1f "
            "| %s / %s | %s / %s | %s / %s |") % (
        row["network"], link_label(row["down_mbps"], row["up_mbps"]), row["queue_ms"], rtt,
        test["total_s"], optional(row, "run_s"), optional(row, "run_peak_rss_mb"),
        optional(row, "run_cpu_s", "%.2f"), test["download_bps"] / row["iperf_down_bps"],
        test["upload_bps"] / row["iperf_up_bps"], test["download_bps"] / down_link,
        row["iperf_down_bps"] / down_link, test["upload_bps"] / up_link, row["iperf_up_bps"] / up_link,
        latency(row["idle_ping_ms"]), latency(test["ping_ms"]),
        test["jitter_ms"],
        latency(test["download_latency_ms"], test["download_latency_at_least"]),
        latency(row["ping_download_ms"]),
        latency(test["upload_latency_ms"], test["upload_latency_at_least"]),
        latency(row["ping_upload_ms"]), percent(test.get("download_loss")),
        percent(test.get("upload_loss")))


def parse_links(text, queue_ms):
    """(down, up, queue ms) for each "D/U" or "D/U@Q"."""
    links = []
    for link in text.split(","):
        rates, _, queue = link.partition("@")
        down, _, up = rates.partition("/")
        links.append((int(down), int(up), int(queue) if queue else queue_ms))
    return links


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("client")
    parser.add_argument("--rtt", default="0")
    parser.add_argument("--rttdelay")
    parser.add_argument("--links", default=DEFAULT_LINKS)
    parser.add_argument("--queue-ms", type=int, default=20)
    parser.add_argument("--json")
    parser.add_argument("--no-settle", action="store_true")
    parser.add_argument("--networks", default=",".join(NETWORKS))
    parser.add_argument("--deep-queue", action="store_true")
    parser.add_argument("--congestion")
    parser.add_argument("--whole-run")
    parser.add_argument("--loss", type=float, default=0)
    args = parser.parse_args(argv[1:])
    links = DEEP_QUEUE_LINKS if args.deep_queue else args.links
    congestion = args.congestion or (DEEP_QUEUE_CONGESTION if args.deep_queue else None)
    networks = args.networks.split(",")
    if any(network not in NETWORKS for network in networks):
        parser.error("networks are " + ", ".join(NETWORKS))
    rtts = [int(rtt) for rtt in args.rtt.split(",")]
    if any(rtts) and not args.rttdelay:
        parser.error("a round-trip time above 0 needs --rttdelay")
    print("senders: %s; ratios are the client's rate / iperf3's goodput; latencies in ms"
          % (congestion or "the system's congestion control"))
    print(HEADER)
    print("|" + "---|" * (HEADER.count("|") - 1))
    with Bench(args.client, args.rttdelay, not args.no_settle, congestion, args.whole_run,
               args.loss) as bench:
        for rtt in rtts:
            bench.set_rtt(rtt)
            for down, up, queue_ms in parse_links(links, args.queue_ms):
                for row in bench.measure(down, up, queue_ms, networks):
                    print(table_row(rtt, row), flush=True)
                    if args.json:
                        with open(args.json, "a") as out:
                            out.write(json.dumps(dict(row, rtt_ms=rtt)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
