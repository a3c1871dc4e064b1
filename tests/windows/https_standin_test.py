#!/usr/bin/env python3
"""Runs windows_https_tests.exe under Wine against two HTTPS stand-ins on
loopback: one with a certificate for "localhost", one with a certificate of
the same CA for another name; a second, unrelated CA is the wrong one.

    https_standin_test.py WINE TEST_EXE STANDIN_SCRIPT
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def make_certs(standin, folder, name, ca_from=None):
    if ca_from:
        os.makedirs(folder)
        for each in ("ca.pem", "ca.key"):
            shutil.copy(os.path.join(ca_from, each), folder)
    subprocess.run([sys.executable, standin, "make-certs", folder, name], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


def serve(standin, certs, work):
    scenario = os.path.join(work, os.path.basename(certs) + ".json")
    with open(scenario, "w") as out:
        json.dump({"cert": os.path.join(certs, "server.pem"),
                   "key": os.path.join(certs, "server.key"),
                   "directory": {"listen": "127.0.0.1:0"}}, out)
    process = subprocess.Popen([sys.executable, standin, "serve", scenario],
                               stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line:
        process.kill()
        raise RuntimeError("the stand-in did not start")
    return process, json.loads(line)["directory"]


def main():
    wine, test_exe, standin = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="https-windows-")
    servers = []
    try:
        right = make_certs(standin, os.path.join(work, "right"), "localhost")
        other_name = make_certs(standin, os.path.join(work, "other-name"), "other-name.invalid",
                                ca_from=right)
        other_ca = make_certs(standin, os.path.join(work, "other-ca"), "localhost")
        right_server, right_port = serve(standin, right, work)
        servers.append(right_server)
        other_server, other_port = serve(standin, other_name, work)
        servers.append(other_server)
        environment = dict(os.environ, WINEDEBUG="-all",
                           STANDIN_PORT=str(right_port), OTHER_NAME_PORT=str(other_port),
                           STANDIN_CA=windows_path(os.path.join(right, "ca.pem")),
                           OTHER_CA=windows_path(os.path.join(other_ca, "ca.pem")))
        return subprocess.run([wine, test_exe], env=environment, timeout=120).returncode
    finally:
        for server in servers:
            server.terminate()
            server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
