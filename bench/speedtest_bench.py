#!/usr/bin/env python3
"""Accuracy, duration and latency under load of the speed-test client on shaped links.

    sudo python3 bench/speedtest_bench.py [options] build/default/bench/speedtest_bench_client

Options:
  --rtt MS[,MS...]       round-trip times to add (default 0); above 0 needs --rttdelay
  --rttdelay PATH        the NFQUEUE delay tool (rttdelay.py) that adds them
  --links D/U[,D/U...]   download/upload rates in Mbit/s (default 10/5,50/10,200/50,1000/1000)
  --queue-ms MS          how long the shaped queue may hold data (tbf latency, default 20);
                         a few hundred ms gives the deep queue of a bloated home router
  --json FILE            also append every row as a JSON line to FILE, the
                         client's per-interval rates included
  --no-settle            the client runs every phase its whole fixed plan (for
                         trying settle rules on the rates: bench/settle_rules.py)
  --networks N[,N...]    speedtest.net, cloudflare (default both: one row each per link)

Needs root, iproute2 (tc with tbf), iptables, dnsmasq, iperf3, iputils-ping,
openssl and python3. Builds two network namespaces joined by a veth pair
(client 198.18.0.1, server 198.18.0.2, and 198.18.0.3 for Cloudflare's edge)
and shapes each direction with a tbf qdisc. In the server namespace run a
dnsmasq that resolves www.speedtest.net, c.speedtest.net, the test servers'
names and speed.cloudflare.com to the server, the HTTPS stand-in of both
networks (tests/fixtures/speedtest_standin.py) and an iperf3 server.
Round-trip times come from the delay tool, bound to an NFQUEUE in the server
namespace that holds everything the client sends to the server (TCP, ICMP,
DNS alike): the kernel here has no netem.

For each round-trip time and link it pings the idle link, measures iperf3
goodput in both directions, then runs one whole speed test (choice, download,
upload) per network with the real client while ping runs beside it, and prints: the speed
test's duration, measured / iperf3 per direction, and the client's latency
under load next to the median ping over the last three seconds of the same
phase, i.e. on the same link under the same load (latencies in ms; idle: ICMP
ping, then the client's own ping).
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
CLIENT_ADDRESS = "198.18.0.1"
SERVER_ADDRESS = "198.18.0.2"
SERVER_NAMES = ["st1.bench.test", "st2.bench.test", "st3.bench.test"]
DIRECTORY_NAMES = ["www.speedtest.net", "c.speedtest.net"]
EDGE_ADDRESS = "198.18.0.3"
EDGE_NAME = "speed.cloudflare.com"
NETWORKS = ["speedtest.net", "cloudflare"]
DEFAULT_LINKS = "10/5,50/10,200/50,1000/1000"
NFQUEUE = 0
IPERF_STREAMS = 8
# iperf3 runs as long as the client's longest windows, omitting the same ramp-up.
IPERF_DOWNLOAD = (10, 2)
IPERF_UPLOAD = (11, 3)
PING_INTERVAL_S = 0.2
IDLE_PINGS = 10
STEP_TIMEOUT = 120
# With -D: "[1765712345.123456] 64 bytes from ...: icmp_seq=3 ttl=64 time=21.4 ms"
PING_REPLY = re.compile(r"^\[([\d.]+)\].*time=([\d.]+) ms", re.MULTILINE)
# The span of a phase that its loaded figure stands for: the settled span.
LOADED_SPAN_S = 3.0
# Time for a queue left by the previous step to drain before the idle ping.
DRAIN_S = 2.0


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
    def __init__(self, client_binary, rttdelay, queue_ms, settle):
        self.client_command = [os.path.abspath(client_binary)]
        self.settle = settle
        self.rttdelay_tool = rttdelay
        self.queue_ms = queue_ms
        tag = "stb%d" % os.getpid()
        self.client_ns, self.server_ns = tag + "c", tag + "s"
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
        for ns in (self.client_ns, self.server_ns):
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
        c, s = self.client_ns, self.server_ns
        run("ip", "netns", "add", c)
        run("ip", "netns", "add", s)
        run("ip", "link", "add", "veth0", "netns", c, "type", "veth", "peer", "name", "veth0", "netns", s)
        for ns, address in ((c, CLIENT_ADDRESS), (s, SERVER_ADDRESS)):
            run("ip", "-n", ns, "addr", "add", address + "/24", "dev", "veth0")
            run("ip", "-n", ns, "link", "set", "veth0", "up")
            run("ip", "-n", ns, "link", "set", "lo", "up")
        run("ip", "-n", s, "addr", "add", EDGE_ADDRESS + "/32", "dev", "veth0")
        os.makedirs(self.netns_etc)
        with open(os.path.join(self.netns_etc, "resolv.conf"), "w") as out:
            out.write("nameserver %s\n" % SERVER_ADDRESS)

    def shape(self, ns, mbps):
        if mbps is None:
            subprocess.run(["tc", "-n", ns, "qdisc", "del", "dev", "veth0", "root"], stderr=subprocess.DEVNULL)
            return
        # A bucket of 2 ms at the rate, at least a few full frames.
        burst = max(16 * 1024, int(mbps * 1e6 / 8 * 0.002))
        run("tc", "-n", ns, "qdisc", "replace", "dev", "veth0", "root", "tbf", "rate", "%dmbit" % mbps,
            "burst", str(burst), "latency", "%dms" % self.queue_ms)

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
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.spawn(s, "iperf3", "--server", "--bind", SERVER_ADDRESS, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        certs = os.path.join(self.work, "certs")
        run(sys.executable, STANDIN, "make-certs", certs, *names, EDGE_NAME)
        self.ca_file = os.path.join(certs, "ca.pem")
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

    def ping(self, count):
        return ["ip", "netns", "exec", self.client_ns, "ping", "-D", "-n", "-i", str(PING_INTERVAL_S), "-c",
                str(count), "-W", "5", SERVER_ADDRESS]

    def idle_ping(self):
        time.sleep(DRAIN_S)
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
        time.sleep(DRAIN_S)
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

    def measure(self, down_mbps, up_mbps, networks):
        """One row per network, against the same iperf3 figures."""
        self.shape(self.server_ns, down_mbps)
        self.shape(self.client_ns, up_mbps)
        link = {"down_mbps": down_mbps, "up_mbps": up_mbps, "queue_ms": self.queue_ms,
                "idle_ping_ms": self.idle_ping()}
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
            rows.append(row)
        return rows


def link_label(down, up):
    return "%s/%s" % (down, up)


def latency(value):
    return "--" if value is None else "%.0f" % value


HEADER = ("| network | link Mbit/s | RTT | test s | down ratio | up ratio | idle ping / ours | jitter "
          "| loaded down: ours / ping | loaded up: ours / ping |")


def table_row(rtt, row):
    test = row["test"]
    return "| %s | %s | %d | %.1f | %.3f | %.3f | %s / %s | %.1f | %s / %s | %s / %s |" % (
        row["network"], link_label(row["down_mbps"], row["up_mbps"]), rtt, test["total_s"],
        test["download_bps"] / row["iperf_down_bps"], test["upload_bps"] / row["iperf_up_bps"],
        latency(row["idle_ping_ms"]), latency(test["ping_ms"]), test["jitter_ms"],
        latency(test["download_latency_ms"]), latency(row["ping_download_ms"]),
        latency(test["upload_latency_ms"]), latency(row["ping_upload_ms"]))


def parse_links(text):
    links = []
    for pair in text.split(","):
        down, _, up = pair.partition("/")
        links.append((int(down), int(up)))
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
    args = parser.parse_args(argv[1:])
    networks = args.networks.split(",")
    if any(network not in NETWORKS for network in networks):
        parser.error("networks are " + ", ".join(NETWORKS))
    rtts = [int(rtt) for rtt in args.rtt.split(",")]
    if any(rtts) and not args.rttdelay:
        parser.error("a round-trip time above 0 needs --rttdelay")
    print("queue %d ms; ratios are the client's rate / iperf3's goodput; latencies in ms" % args.queue_ms)
    print(HEADER)
    print("|" + "---|" * (HEADER.count("|") - 1))
    with Bench(args.client, args.rttdelay, args.queue_ms, not args.no_settle) as bench:
        for rtt in rtts:
            bench.set_rtt(rtt)
            for down, up in parse_links(args.links):
                for row in bench.measure(down, up, networks):
                    print(table_row(rtt, row), flush=True)
                    if args.json:
                        with open(args.json, "a") as out:
                            out.write(json.dumps(dict(row, rtt_ms=rtt)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
