#!/usr/bin/env python3
"""Accuracy, duration and memory of the speed-test client on shaped links.

    sudo python3 bench/speedtest_bench.py build/default/bench/speedtest_bench_client [NETWORK...]

NETWORK is speedtest.net or cloudflare (default: both, one row each per link).
Needs root, iproute2 (tc with tbf), dnsmasq, iperf3, openssl and python3.
Builds two network namespaces joined by a veth pair (client 198.18.0.1,
server 198.18.0.2, and 198.18.0.3 for the edge) and shapes each direction with
a tbf qdisc. In the server namespace run a dnsmasq that resolves
www.speedtest.net, c.speedtest.net, the test servers' names and
speed.cloudflare.com to the server, the HTTPS stand-in of both networks
(tests/fixtures/speedtest_standin.py) and an iperf3 server. For each link it
measures iperf3 goodput in both directions, then runs one whole speed test
(choice, download, upload) per network with the real client and prints
measured / iperf3, the speed test's duration, the client process's CPU time
and its peak RSS (MB = 2^20 bytes).
Everything it starts is stopped by PID and the namespaces are deleted, also
on failure.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(HERE, "..", "tests", "fixtures", "speedtest_standin.py")
CLIENT_ADDRESS = "198.18.0.1"
SERVER_ADDRESS = "198.18.0.2"
SERVER_NAMES = ["st1.bench.test", "st2.bench.test", "st3.bench.test"]
DIRECTORY_NAMES = ["www.speedtest.net", "c.speedtest.net"]
EDGE_ADDRESS = "198.18.0.3"
EDGE_NAME = "speed.cloudflare.com"
NETWORKS = ["speedtest.net", "cloudflare"]
# (download, upload) in Mbit/s; None leaves that direction unshaped.
LINKS = [(10, 5), (50, 10), (200, 50), (1000, 1000), (None, None)]
IPERF_STREAMS = 8
# iperf3 runs as long as the client's windows, omitting the same ramp-up.
IPERF_DOWNLOAD = ["-t", "10", "-O", "2"]
IPERF_UPLOAD = ["-t", "11", "-O", "3"]
STEP_TIMEOUT = 120


def run(*command, **kwargs):
    return subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=STEP_TIMEOUT, **kwargs)


class Bench:
    def __init__(self, client_binary):
        self.client_binary = os.path.abspath(client_binary)
        tag = "stb%d" % os.getpid()
        self.client_ns, self.server_ns = tag + "c", tag + "s"
        self.work = tempfile.mkdtemp(prefix="speedtest-bench-")
        self.netns_etc = os.path.join("/etc/netns", self.client_ns)
        self.processes = []

    def __enter__(self):
        try:
            self.build_link()
            self.start_services()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for ns in (self.client_ns, self.server_ns):
            subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.netns_etc, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)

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
            "burst", str(burst), "latency", "20ms")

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

    def iperf_goodput(self, reverse):
        args = IPERF_DOWNLOAD + ["-R"] if reverse else IPERF_UPLOAD
        result = run("ip", "netns", "exec", self.client_ns, "iperf3", "--client", SERVER_ADDRESS, "--json",
                     "-P", str(IPERF_STREAMS), *args)
        return json.loads(result.stdout)["end"]["sum_received"]["bits_per_second"]

    def speed_test(self, network):
        result = subprocess.run(["ip", "netns", "exec", self.client_ns, self.client_binary, self.ca_file, network],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=STEP_TIMEOUT)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip())
        return json.loads(result.stdout)

    def measure(self, down_mbps, up_mbps, networks):
        self.shape(self.server_ns, down_mbps)
        self.shape(self.client_ns, up_mbps)
        iperf_down = self.iperf_goodput(reverse=True)
        iperf_up = self.iperf_goodput(reverse=False)
        return iperf_down, iperf_up, [(network, self.speed_test(network)) for network in networks]


def label(mbps):
    return "unshaped" if mbps is None else "%d Mbit/s" % mbps


def main(argv):
    networks = argv[2:] or NETWORKS
    if len(argv) < 2 or any(network not in NETWORKS for network in networks):
        sys.stderr.write(__doc__)
        return 2
    print("%-13s %-10s %9s %9s %6s | %-10s %9s %9s %6s | %7s %7s %7s %8s" % (
        "network", "download", "iperf3", "measured", "ratio", "upload", "iperf3", "measured", "ratio",
        "choice", "total", "CPU", "peak RSS"))
    with Bench(argv[1]) as bench:
        for down, up in LINKS:
            iperf_down, iperf_up, tests = bench.measure(down, up, networks)
            for network, test in tests:
                print("%-13s %-10s %9.1f %9.1f %6.3f | %-10s %9.1f %9.1f %6.3f | %6.1fs %6.1fs %6.1fs %6.1fMB" % (
                    network, label(down), iperf_down / 1e6, test["download_bps"] / 1e6,
                    test["download_bps"] / iperf_down, label(up), iperf_up / 1e6, test["upload_bps"] / 1e6,
                    test["upload_bps"] / iperf_up, test["choose_s"], test["total_s"], test["cpu_s"],
                    test["peak_rss_kib"] / 1024), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
