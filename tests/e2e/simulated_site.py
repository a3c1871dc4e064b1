#!/usr/bin/env python3
"""A simulated customer site for end-to-end runs of the installed program.

Two network namespaces joined by a veth pair in 198.18.0.0/24:

  site (198.18.0.2)   the installer's computer; its /etc/resolv.conf names the
                      network's resolver and its CA bundle trusts only the
                      stand-in's throwaway CA (both through /etc/netns/SITE/,
                      which `ip netns exec` mounts over /etc)
  net  (198.18.0.1)   dnsmasq answering the product's and the speed-test
                      networks' names, real OpenVPN servers on the east
                      gateway's address, and the HTTPS stand-in of both
                      speed-test networks (speedtest.net's directory and a
                      test server, Cloudflare's edge) at their real host names

With --drop-udp the network drops UDP to the gateway's tunnel ports on
arrival, as a site firewall that filters UDP would: probes get no answer.

With --dual-stack the network also speaks IPv6 (2001:db8:18::/64): the east
gateway's name resolves to an IPv6 address as well, served by OpenVPN servers
of their own, and the resolver orders it first. --drop-udp6 then drops UDP to
the gateway's IPv6 address only; --drop-ipv4-tunnel drops UDP and TCP to its
IPv4 address, so every probe over IPv4 waits its whole time-out.
--no-speed-test leaves the speed-test networks' names unknown, so the speed
test fails at once. --refuse-tcp PORT answers TCP to that port of the east
gateway with a reset, as a host without a listener there would.

The network answers the connectivity check (cp.cloudflare.com/generate_204)
with "204 No Content", as an open network does. With --login-page it is a
guest network behind a login page instead: its resolver answers every name
with the login page's address, where plain HTTP is redirected to the page and
HTTPS shows a certificate for another name; UDP to it is dropped, and there is
no OpenVPN server and no speed-test stand-in. --login-page-open does the same,
except that the connectivity check gets its 204.

Run a command inside the site:

    simulated_site.py [--openvpn-script PATH] [--standin PATH] [--drop-udp]
                      [--block-speedtest-net] [--dual-stack [--drop-udp6]
                      [--drop-ipv4-tunnel]] [--no-speed-test]
                      [--login-page | --login-page-open] [--vpn] [--lose PERCENT] -- COMMAND...

--block-speedtest-net makes every speedtest.net server list answer 403.

With --vpn the site's computer runs a VPN: an OpenVPN tunnel (its tun0,
10.214.0.2) to a server of the network at 198.18.0.50, with the site's default
route and every address of the network but the VPN server's through it, as a
full-tunnel VPN client sets them.

--lose PERCENT drops that share of the TCP segments where they arrive, at
both ends (so each direction loses it), as a lossy line or radio would;
segmentation offload is off on the veth pair, so that the rule sees
segments rather than 64 KB aggregates.

Everything is stopped by PID and removed again when the command ends, also
when setting up fails half-way.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
OPENVPN_SCRIPT = os.path.join(REPO, "tests", "peers", "openvpn_server.sh")
STANDIN = os.path.join(REPO, "tests", "fixtures", "speedtest_standin.py")
HTTP_CHECK_SERVER = os.path.join(HERE, "http_check_server.py")
sys.path.insert(0, os.path.join(REPO, "tests", "fixtures"))
from lossy_link import lose_tcp_segments  # noqa: E402

NET_ADDRESS = "198.18.0.1"
SITE_ADDRESS = "198.18.0.2"
EAST_GATEWAY = "198.18.0.10"
NET_ADDRESS6 = "2001:db8:18::1"
SITE_ADDRESS6 = "2001:db8:18::2"
EAST_GATEWAY6 = "2001:db8:18::10"
WEST_GATEWAY = "198.18.0.11"
API_ADDRESS = "198.18.0.12"
DIRECTORY_ADDRESS = "198.18.0.30"
SPEED_SERVER_ADDRESS = "198.18.0.31"
SPEED_SERVER_HOST = "st1.speedtest-standin.test"
EDGE_ADDRESS = "198.18.0.32"
EDGE_HOST = "speed.cloudflare.com"
CHECK_HOST = "cp.cloudflare.com"
CHECK_ADDRESS = "198.18.0.33"
PORTAL_ADDRESS = "198.18.0.40"
VPN_SERVER_ADDRESS = "198.18.0.50"
VPN_PORT = 1195
VPN_CLIENT_ADDRESS = "10.214.0.2"
EDGE_LOCATION = {"colo": "FRA", "city": "Frankfurt am Main", "country": "DE"}
SERVER_LISTS = ["/api/js/servers", "/speedtest-config.php", "/speedtest-servers-static.php",
                "/speedtest-servers.php"]
SPEED_SERVER_PORT = 8080
# Slow enough that a loaded CI machine still reaches it.
SPEED_SERVER_RATE_MBPS = 40

NAMES = {
    "tunnel-east.orvantis.cloud": EAST_GATEWAY,
    "tunnel-west.orvantis.cloud": WEST_GATEWAY,
    "api-east.orvantis.cloud": API_ADDRESS,
    "www.speedtest.net": DIRECTORY_ADDRESS,
    "c.speedtest.net": DIRECTORY_ADDRESS,
    SPEED_SERVER_HOST: SPEED_SERVER_ADDRESS,
    EDGE_HOST: EDGE_ADDRESS,
    CHECK_HOST: CHECK_ADDRESS,
}
SPEED_TEST_NAMES = ["www.speedtest.net", "c.speedtest.net", SPEED_SERVER_HOST, EDGE_HOST]
OPENVPN_LISTENERS = [("udp", 1194), ("udp", 1294), ("tcp", 443), ("tcp", 444)]
START_TIMEOUT = 30


def sh(*command, **kwargs):
    return subprocess.run(command, check=True, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=START_TIMEOUT, **kwargs)


class SimulatedSite:
    """Context manager; .run(args) runs a command inside the site namespace."""

    def __init__(self, openvpn_script=OPENVPN_SCRIPT, standin=STANDIN, drop_udp=False,
                 block_speedtest_net=False, dual_stack=False, drop_udp6=False,
                 drop_ipv4_tunnel=False, speed_test=True, login_page=None, refuse_tcp=None,
                 vpn=False, lose_percent=0):
        self.openvpn_script = openvpn_script
        self.standin = standin
        self.drop_udp = drop_udp
        self.block_speedtest_net = block_speedtest_net
        self.dual_stack = dual_stack
        self.drop_udp6 = drop_udp6
        self.drop_ipv4_tunnel = drop_ipv4_tunnel
        self.speed_test = speed_test
        self.login_page = login_page  # None, "portal" or "open": the connectivity check's answer
        self.refuse_tcp = refuse_tcp
        self.vpn = vpn
        self.lose_percent = lose_percent
        suffix = "%d" % os.getpid()
        self.site = "sa-site-" + suffix
        self.net = "sa-net-" + suffix
        self.etc = os.path.join("/etc/netns", self.site)
        self.work = None
        self.pids = []          # processes we started, stopped by PID
        self.openvpn_dirs = []
        self.dns_log = None
        self.check_log = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, *exc):
        self._stop()

    def run(self, args, **kwargs):
        """Runs args in the site namespace (its /etc/netns files mounted)."""
        return subprocess.run(["ip", "netns", "exec", self.site, *args], **kwargs)

    def start(self, args, **kwargs):
        """Starts args in the site namespace and returns at once (a Popen)."""
        return subprocess.Popen(["ip", "netns", "exec", self.site, *args], **kwargs)

    def dns_queries(self):
        """Names asked of the resolver, in order."""
        names = []
        with open(self.dns_log) as log:
            for line in log:
                # "... query[A] tunnel-east.orvantis.cloud from 198.18.0.2"
                parts = line.split()
                for i, part in enumerate(parts):
                    if part.startswith("query[") and i + 1 < len(parts):
                        names.append(parts[i + 1])
        return names

    def connectivity_checks(self):
        """Paths asked of the network's plain-HTTP server, in order."""
        with open(self.check_log) as log:
            return log.read().split()

    def _start(self):
        self.work = tempfile.mkdtemp(prefix="simulated-site-")
        self.check_log = os.path.join(self.work, "http-checks.log")
        open(self.check_log, "w").close()
        self._make_namespaces()
        if self.login_page:
            self._start_login_page()
            return
        if self.dual_stack:
            self._add_ipv6()
        if self.lose_percent:
            self._lose_tcp_segments()
        if self.drop_udp:
            self._drop_udp_to_gateway()
        if self.drop_udp6:
            self._filter("ip6tables", EAST_GATEWAY6, ["udp"])
        if self.drop_ipv4_tunnel:
            self._filter("iptables", EAST_GATEWAY, ["udp", "tcp"])
        if self.refuse_tcp:
            sh("ip", "netns", "exec", self.net, "iptables", "-A", "INPUT", "-p", "tcp",
               "-d", EAST_GATEWAY, "--dport", str(self.refuse_tcp),
               "-j", "REJECT", "--reject-with", "tcp-reset")
        self._start_dnsmasq()
        for proto, port in OPENVPN_LISTENERS:
            self._start_openvpn(proto, port, EAST_GATEWAY)
            if self.dual_stack:
                self._start_openvpn(proto, port, EAST_GATEWAY6)
        ca = self._start_standin() if self.speed_test else None
        self._start_http_checks("open", CHECK_ADDRESS)
        self._configure_site(ca)
        if self.vpn:
            self._start_vpn()

    def _start_login_page(self):
        self._start_dnsmasq(every_name=PORTAL_ADDRESS)
        sh("ip", "netns", "exec", self.net, "iptables", "-A", "INPUT", "-p", "udp",
           "-d", PORTAL_ADDRESS, "-j", "DROP")
        certs = os.path.join(self.work, "portal-certs")
        sh(sys.executable, self.standin, "make-certs", certs, "portal.example")
        self._start_http_checks(self.login_page, PORTAL_ADDRESS,
                                ["--tls-cert", os.path.join(certs, "server.pem"),
                                 "--tls-key", os.path.join(certs, "server.key")])
        # The site trusts a CA of its own, which did not sign the login page's certificate.
        trusted = os.path.join(self.work, "site-ca")
        sh(sys.executable, self.standin, "make-certs", trusted, "unrelated.example")
        self._configure_site(os.path.join(trusted, "ca.pem"))

    def _start_http_checks(self, mode, address, extra=()):
        process = self._spawn([sys.executable, HTTP_CHECK_SERVER, mode, address, self.check_log,
                               *extra], stdout=subprocess.PIPE, text=True)
        if process.stdout.readline().strip() != "ready":
            raise RuntimeError("the plain-HTTP server did not start")

    def _make_namespaces(self):
        sh("ip", "netns", "add", self.site)
        sh("ip", "netns", "add", self.net)
        sh("ip", "-n", self.site, "link", "add", "site0", "type", "veth",
           "peer", "name", "net0", "netns", self.net)
        sh("ip", "-n", self.site, "addr", "add", SITE_ADDRESS + "/24", "dev", "site0")
        sh("ip", "-n", self.net, "addr", "add", NET_ADDRESS + "/24", "dev", "net0")
        for address in sorted(set(NAMES.values()) | {PORTAL_ADDRESS, VPN_SERVER_ADDRESS}):
            sh("ip", "-n", self.net, "addr", "add", address + "/32", "dev", "net0")
        for namespace, device in ((self.site, "site0"), (self.net, "net0")):
            sh("ip", "-n", namespace, "link", "set", "lo", "up")
            sh("ip", "-n", namespace, "link", "set", device, "up")

    def _add_ipv6(self):
        # nodad: the addresses are usable at once instead of after duplicate detection.
        sh("ip", "-n", self.site, "addr", "add", SITE_ADDRESS6 + "/64", "dev", "site0", "nodad")
        sh("ip", "-n", self.net, "addr", "add", NET_ADDRESS6 + "/64", "dev", "net0", "nodad")
        sh("ip", "-n", self.net, "addr", "add", EAST_GATEWAY6 + "/128", "dev", "net0", "nodad")

    def _filter(self, tool, address, protocols):
        """Drops the protocols to the tunnel ports of the gateway's address."""
        for proto in protocols:
            ports = ",".join(str(port) for p, port in OPENVPN_LISTENERS if p == proto)
            sh("ip", "netns", "exec", self.net, tool, "-A", "INPUT", "-p", proto,
               "-d", address, "-m", "multiport", "--dports", ports, "-j", "DROP")

    def _lose_tcp_segments(self):
        """Drops lose_percent of the TCP segments arriving at each end."""
        lose_tcp_segments(self.lose_percent, [self.site, self.net],
                          [(self.site, "site0"), (self.net, "net0")])

    def _drop_udp_to_gateway(self):
        ports = ",".join(str(port) for proto, port in OPENVPN_LISTENERS if proto == "udp")
        sh("ip", "netns", "exec", self.net, "iptables", "-A", "INPUT", "-p", "udp",
           "-d", EAST_GATEWAY, "-m", "multiport", "--dports", ports, "-j", "DROP")

    def _start_vpn(self):
        server = os.path.join(self.work, "vpn-server")
        client = os.path.join(self.work, "vpn-client")
        self.openvpn_dirs += [server, client]
        sh("ip", "netns", "exec", self.net, "bash", self.openvpn_script, "start", server,
           VPN_SERVER_ADDRESS, "udp", str(VPN_PORT), "--tunnel")
        sh("ip", "netns", "exec", self.site, "bash", self.openvpn_script, "client", client, server,
           VPN_SERVER_ADDRESS, str(VPN_PORT))
        # The two halves of the network are more specific than its /24 on site0,
        # the VPN server's own address more specific still.
        for route in (["198.18.0.0/25", "dev", "tun0"], ["198.18.0.128/25", "dev", "tun0"],
                      [VPN_SERVER_ADDRESS + "/32", "dev", "site0"], ["default", "dev", "tun0"]):
            sh("ip", "-n", self.site, "route", "add", *route)

    def _spawn(self, args, **kwargs):
        process = subprocess.Popen(["ip", "netns", "exec", self.net, *args],
                                   stdin=subprocess.DEVNULL, **kwargs)
        self.pids.append(process)
        return process

    def _start_dnsmasq(self, every_name=None):
        self.dns_log = os.path.join(self.work, "dnsmasq.log")
        args = ["dnsmasq", "--conf-file=/dev/null", "--keep-in-foreground", "--no-resolv",
                "--no-hosts",
                "--bind-interfaces", "--listen-address=" + NET_ADDRESS, "--port=53",
                "--user=root", "--pid-file=" + os.path.join(self.work, "dnsmasq.pid"),
                "--log-queries", "--log-facility=" + self.dns_log]
        if every_name:
            args.append("--address=/#/" + every_name)
        else:
            args += ["--address=/%s/%s" % (name, address) for name, address in NAMES.items()
                     if self.speed_test or name not in SPEED_TEST_NAMES]
        if self.dual_stack:
            args.append("--address=/tunnel-east.orvantis.cloud/" + EAST_GATEWAY6)
        process = self._spawn(args)
        # dnsmasq logs "started" once its sockets are bound.
        for _ in range(START_TIMEOUT * 10):
            if process.poll() is not None:
                raise RuntimeError("dnsmasq exited while starting")
            if os.path.exists(self.dns_log):
                with open(self.dns_log) as log:
                    if " started, " in log.read():
                        return
            time.sleep(0.1)
        raise RuntimeError("dnsmasq did not start")

    def _start_openvpn(self, proto, port, address):
        directory = os.path.join(self.work, "openvpn-%s-%d-%s" % (proto, port, address))
        self.openvpn_dirs.append(directory)
        sh("ip", "netns", "exec", self.net, "bash", self.openvpn_script, "start",
           directory, address, proto, str(port))

    def _start_standin(self):
        certs = os.path.join(self.work, "certs")
        sh(sys.executable, self.standin, "make-certs", certs, "www.speedtest.net",
           "c.speedtest.net", SPEED_SERVER_HOST, EDGE_HOST)
        blocked = {path: "403" for path in SERVER_LISTS} if self.block_speedtest_net else {}
        scenario = {
            "cert": os.path.join(certs, "server.pem"),
            "key": os.path.join(certs, "server.key"),
            "log": os.path.join(self.work, "speedtest-requests.jsonl"),
            "directory": {"listen": DIRECTORY_ADDRESS + ":443", "faults": blocked},
            "servers": [{
                "id": "1", "name": "Lyon", "sponsor": "ACME", "country": "France", "cc": "FR",
                "lat": "45.76", "lon": "4.84", "distance": 12, "https_functional": 1,
                "listen": "%s:%d" % (SPEED_SERVER_ADDRESS, SPEED_SERVER_PORT),
                "host": "%s:%d" % (SPEED_SERVER_HOST, SPEED_SERVER_PORT),
                "latency_delay_ms": 8, "rate_mbps": SPEED_SERVER_RATE_MBPS,
            }],
            "edge": dict(EDGE_LOCATION, listen=EDGE_ADDRESS + ":443", rate_mbps=SPEED_SERVER_RATE_MBPS),
        }
        path = os.path.join(self.work, "scenario.json")
        with open(path, "w") as out:
            json.dump(scenario, out)
        process = self._spawn([sys.executable, self.standin, "serve", path],
                              stdout=subprocess.PIPE, text=True)
        ready = process.stdout.readline()
        if not ready:
            raise RuntimeError("the speed-test stand-in did not start")
        return os.path.join(certs, "ca.pem")

    def _configure_site(self, ca):
        os.makedirs(os.path.join(self.etc, "ssl", "certs"))
        if ca:
            shutil.copy(ca, os.path.join(self.etc, "ssl", "certs", "ca-certificates.crt"))
        if os.path.exists("/etc/ssl/openssl.cnf"):
            shutil.copy("/etc/ssl/openssl.cnf", os.path.join(self.etc, "ssl", "openssl.cnf"))
        with open(os.path.join(self.etc, "resolv.conf"), "w") as out:
            out.write("nameserver %s\n" % NET_ADDRESS)

    def _stop(self):
        for process in reversed(self.pids):
            if process.stdout:
                process.stdout.close()
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for directory in self.openvpn_dirs:
            subprocess.run(["bash", self.openvpn_script, "stop", directory],
                           stdin=subprocess.DEVNULL, capture_output=True)
        for namespace in (self.site, self.net):
            subprocess.run(["ip", "netns", "del", namespace], capture_output=True)
        shutil.rmtree(self.etc, ignore_errors=True)
        if self.work:
            shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--openvpn-script", default=OPENVPN_SCRIPT)
    parser.add_argument("--standin", default=STANDIN)
    parser.add_argument("--drop-udp", action="store_true",
                        help="drop UDP to the gateway's tunnel ports, as a filtering firewall")
    parser.add_argument("--block-speedtest-net", action="store_true",
                        help="every speedtest.net server list answers 403")
    parser.add_argument("--dual-stack", action="store_true",
                        help="the network and the east gateway speak IPv6 too")
    parser.add_argument("--drop-udp6", action="store_true",
                        help="with --dual-stack: drop UDP to the gateway's IPv6 address")
    parser.add_argument("--drop-ipv4-tunnel", action="store_true",
                        help="drop UDP and TCP to the gateway's IPv4 address")
    parser.add_argument("--no-speed-test", action="store_true",
                        help="leave the speed-test networks' names unknown")
    parser.add_argument("--login-page", action="store_const", const="portal",
                        help="a guest network behind a login page")
    parser.add_argument("--login-page-open", dest="login_page", action="store_const",
                        const="open", help="the same, but the connectivity check gets its 204")
    parser.add_argument("--refuse-tcp", type=int, metavar="PORT",
                        help="answer TCP to this port of the east gateway with a reset")
    parser.add_argument("--vpn", action="store_true",
                        help="the site's computer sends everything through an OpenVPN tunnel")
    parser.add_argument("--lose", type=float, default=0, metavar="PERCENT",
                        help="drop this share of the TCP segments arriving at each end")
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()
    with SimulatedSite(options.openvpn_script, options.standin, options.drop_udp,
                       options.block_speedtest_net, options.dual_stack, options.drop_udp6,
                       options.drop_ipv4_tunnel, not options.no_speed_test,
                       options.login_page, options.refuse_tcp, options.vpn,
                       options.lose) as site:
        return site.run(options.command).returncode


if __name__ == "__main__":
    sys.exit(main())
