#!/usr/bin/env python3
"""The window as a blind installer meets it: keyboard only, through the
accessibility bus (AT-SPI), as a screen reader hears it.

Starts its own X display (Xvfb), its own D-Bus session and accessibility bus,
and the window (window_test_helper udp-filtered, whose runs report a site that
drops UDP). Presses keys through the accessibility registry only: Tab to "Run
assessment", Space; then checks that focus lands on a result, and that Tab
reaches a FAIL and a "Next step". Exits 77 (skipped) only when the
accessibility stack cannot start here.

usage: window_atspi_test.py WINDOW_TEST_HELPER
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
STEP_TIMEOUT = 20.0  # seconds for each wait; the whole test is bounded by ctest too
KEY_TAB = 0xFF09
KEY_SPACE = 0x20


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIP)


def wait_for(what, condition, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Stack:
    """Xvfb, a private session bus and its accessibility bus; stopped in reverse order."""

    def __init__(self):
        self.processes = []
        self.directory = tempfile.TemporaryDirectory(prefix="atspi-test-")

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.directory.cleanup()


def start_display(stack):
    if shutil.which("Xvfb") is None:
        skip("Xvfb is not installed")
    read_end, write_end = os.pipe()
    # Xvfb picks a free display and writes its number to the pipe.
    stack.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                 "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        skip("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number


def start_buses(stack):
    launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher",
                                 "/usr/lib/at-spi2-core/at-spi-bus-launcher") if os.path.exists(p)),
                    None)
    if launcher is None or shutil.which("dbus-daemon") is None:
        skip("at-spi2-core or dbus-daemon is not installed")
    bus = stack.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                      stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        skip("no private D-Bus session bus")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    os.environ["XDG_RUNTIME_DIR"] = stack.directory.name
    os.environ["NO_AT_BRIDGE"] = "0"
    stack.start([launcher, "--launch-immediately"], stderr=subprocess.DEVNULL)


def connect_registry():
    try:
        import pyatspi  # noqa: imported once the private buses exist
    except ImportError:
        skip("python3-pyatspi is not installed")
    try:
        wait_for("the accessibility registry", lambda: pyatspi.Registry.getDesktop(0) is not None)
    except Exception as error:  # the registry never answered: no stack here
        skip(f"the accessibility registry does not answer: {error}")
    return pyatspi


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    helper = sys.argv[1]
    stack = Stack()
    try:
        start_display(stack)
        start_buses(stack)
        pyatspi = connect_registry()

        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           QT_ACCESSIBILITY="1")
        stack.start([helper, "udp-filtered"], env=environment)

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and "window_test_helper" in (app.name or ""):
                    return app
            return None

        app = wait_for("the window on the accessibility bus", application)

        def focused():
            for node in walk(app):
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    return node
            return None

        def press(keysym):
            pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
            time.sleep(0.15)

        def heard(node):
            return f"{node.name!r} [{node.getRoleName()}] {node.description!r}"

        # What the screen reader finds before any run: labelled controls and groups.
        nodes = list(walk(app))
        combo = next(n for n in nodes if n.getRole() == pyatspi.ROLE_COMBO_BOX)
        labels = [target.name for relation in combo.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        assert labels == ["Server Probe"], (heard(combo), labels)
        panels = {n.name for n in nodes if n.getRole() == pyatspi.ROLE_PANEL}
        assert {"Connectivity and DNS", "Speedtest Results"} <= panels, panels

        def tab():
            """Tab, then the item focus moved on to; focus is never lost on the way."""
            now = focused()
            before = heard(now) if now is not None else None
            press(KEY_TAB)
            return wait_for("focus to move on", lambda: (
                lambda n: n if n is not None and heard(n) != before else None)(focused()),
                timeout=5.0)

        node = wait_for("focus in the window", focused)
        for _ in range(10):
            if node.name == "Run assessment":
                break
            node = tab()
        assert node.name == "Run assessment", heard(node)
        press(KEY_SPACE)

        # The run ends; focus lands on a result, which announces it.
        result = wait_for("focus on a result",
                          lambda: (lambda n: n if n is not None and "Next step" in (n.description or "")
                                   else None)(focused()))
        print("focus after the run:", heard(result))
        assert result.name.startswith("ERROR, Tunnel UDP: No answer on UDP 1194 or 1294"), heard(result)
        assert result.description.startswith("Next step: Ask the site's IT"), heard(result)

        # Tab goes round every result: a FAIL, the findings, the cards and the chart.
        spoken = [heard(tab()) for _ in range(30)]
        print("\n".join(spoken))
        assert any("Tunnel UDP: FAIL" in s for s in spoken), "Tab never reached a FAIL"
        assert any("Next step:" in s for s in spoken), "Tab never reached a next step"
        assert any(re.search(r"'Download \d+ Mbps, upload \d+ Mbps over 20 s' \[chart\]", s)
                   for s in spoken), "Tab never reached the chart"
        print("PASS")
        return 0
    finally:
        stack.stop()


if __name__ == "__main__":
    sys.exit(main())
