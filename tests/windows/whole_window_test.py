#!/usr/bin/env python3
"""The window's exe under Wine, used as a person uses it: on a virtual X
display, inside the simulated site of the Linux end-to-end test (a TCP port
of the gateway refused, so the run shows a FAIL and its finding), a click on
"Run assessment", then the screen read back by OCR: the verdict beside each
row, the summary, the finding and the speed test's server.

    whole_window_test.py WINE WINESERVER WINDOW_EXE SCREENSHOT_DIR

The screenshots it read stay in SCREENSHOT_DIR. Also checks that the exe is a window program (no console opens with it)."""

import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from simulated_site import SimulatedSite  # noqa: E402
from wine_prefix import WinePrefix  # noqa: E402

WINE, WINESERVER, EXE, SCREENSHOTS = sys.argv[1:5]
SCREEN = "1280x1000x24"
STEP_TIMEOUT = 20
OCR_TIMEOUT = 90  # a busy machine; one thread
OPEN_TIMEOUT = 120  # a fresh prefix's first window
RUN_TIMEOUT = 240  # the speed test runs with its real durations
OCR_SCALE = 2  # the pills' 12 px text reads reliably at twice the size
# Text in black on white for OCR: light green on white ("ASSESSMENT
# COMPLETED") and dark on pale tiles read unreliably as they are.
OCR_THRESHOLD = "70%"
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2


def subsystem(exe):
    """The PE header's subsystem field: 2 is a window program, 3 a console one."""
    with open(exe, "rb") as image:
        data = image.read(4096)
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0", "not a PE image"
    optional_header = header + 24
    return struct.unpack_from("<H", data, optional_header + 68)[0]


class Word:
    def __init__(self, text, left, top, width, height):
        self.text = text
        self.left, self.top, self.width, self.height = left, top, width, height

    @property
    def middle(self):
        return self.top + self.height / 2


class Screen:
    """A virtual X display, its screenshots and the words OCR reads in them."""

    def __init__(self, work):
        self.work = work
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            self.display = ":" + display.readline().strip()
        self.shots = 0

    def close(self):
        self.xvfb.terminate()
        try:
            self.xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
            self.xvfb.wait()

    def screenshot(self):
        self.shots += 1
        path = os.path.join(self.work, "screen-%03d.png" % self.shots)
        subprocess.run(["import", "-display", self.display, "-window", "root",
                        "-resize", "%d%%" % (OCR_SCALE * 100), path],
                       check=True, capture_output=True, timeout=STEP_TIMEOUT)
        return path

    def words(self):
        """The words on the screen now, in screen pixels."""
        shot = self.screenshot()
        black_on_white = shot[:-len(".png")] + "-ocr.png"
        subprocess.run(["convert", shot, "-colorspace", "Gray", "-threshold", OCR_THRESHOLD,
                        black_on_white], check=True, capture_output=True, timeout=STEP_TIMEOUT)
        tsv = subprocess.run(["tesseract", black_on_white, "stdout", "--psm", "11", "tsv"],
                             check=True, capture_output=True, text=True, timeout=OCR_TIMEOUT,
                             env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
        found = []
        for line in tsv.splitlines()[1:]:
            fields = line.split("\t")
            if len(fields) == 12 and fields[11].strip():
                left, top, width, height = (int(value) / OCR_SCALE for value in fields[6:10])
                found.append(Word(fields[11].strip(), left, top, width, height))
        return found

    def wait_for(self, phrase, timeout):
        """The words once the phrase is on the screen; the last screen read otherwise."""
        deadline = time.monotonic() + timeout
        while True:
            words = self.words()
            if find_phrase(words, phrase) is not None:
                return words
            if time.monotonic() > deadline:
                raise AssertionError("%r not on the screen after %d s; read: %s"
                                     % (phrase, timeout, " ".join(w.text for w in words)))
            time.sleep(3)

    def click(self, word):
        subprocess.run(["xdotool", "mousemove", str(int(word.left + word.width / 2)),
                        str(int(word.middle)), "click", "1"],
                       env=dict(os.environ, DISPLAY=self.display), check=True,
                       capture_output=True, timeout=STEP_TIMEOUT)


def phrases(words, phrase):
    """The first word of each place where the phrase's words stand in a row on one line."""
    wanted = phrase.split()
    for i in range(len(words) - len(wanted) + 1):
        run = words[i:i + len(wanted)]
        if [w.text for w in run] == wanted and all(
                abs(w.middle - run[0].middle) < run[0].height for w in run):
            yield run[0]


def find_phrase(words, phrase):
    return next(phrases(words, phrase), None)


def verdict_beside(words, title):
    """The PASS or FAIL to the right of a row's title, on its level (the
    title may stand elsewhere too, as "DNS" does in the panel's title)."""
    for first in phrases(words, title):
        pills = [w for w in words if w.text in ("PASS", "FAIL") and w.left > first.left + 100
                 and abs(w.middle - first.middle) < 3 * first.height]
        if pills:
            return min(pills, key=lambda w: abs(w.middle - first.middle)).text
    return None


class WholeWindowUnderWine(unittest.TestCase):
    def test_the_exe_is_a_window_program(self):
        self.assertEqual(subsystem(EXE), IMAGE_SUBSYSTEM_WINDOWS_GUI)

    def test_a_run_in_the_site_shows_its_verdicts_and_finding(self):
        shutil.rmtree(SCREENSHOTS, ignore_errors=True)
        os.makedirs(SCREENSHOTS)
        self.screen = Screen(SCREENSHOTS)
        self.addCleanup(self.screen.close)
        self.wine = WinePrefix(WINE, WINESERVER, "window", DISPLAY=self.screen.display)
        self.addCleanup(self.wine.remove)
        with SimulatedSite(refuse_tcp=444) as site:
            # Started inside the site, the window's wineserver makes its sockets there.
            window = site.start(self.wine.command(EXE), env=self.wine.environment,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
            try:
                words = self.screen.wait_for("Run assessment", OPEN_TIMEOUT)
                self.screen.click(find_phrase(words, "Run assessment"))
                words = self.screen.wait_for("ASSESSMENT COMPLETED", RUN_TIMEOUT)
            finally:
                self.wine.stop()
                window.wait(timeout=30)

        verdicts = {title: verdict_beside(words, title)
                    for title in ("Tunnel UDP", "Tunnel TCP", "DNS")}
        self.assertEqual(verdicts, {"Tunnel UDP": "PASS", "Tunnel TCP": "FAIL", "DNS": "PASS"},
                         self.read(words))
        text = self.read(words)
        self.assertRegex(text, r"\bTCP 444\b", "the finding names the refused port")
        self.assertIn("ACME - Lyon", text, "the speed test ran against the site's server")
        self.assertRegex(text, r"\d+(\.\d+)? Mbps", "the speed test's figures")

    @staticmethod
    def read(words):
        return re.sub(r"\s+", " ", " ".join(w.text for w in words))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"])
