"""A fresh Wine prefix for one test: its own folder, its own home (Wine links
Documents and the Desktop to HOME), stand-ins for Windows' fonts, a
time-out on every Wine call, and its wineserver stopped when done."""

import os
import shutil
import subprocess
import tempfile

WINE_TIMEOUT = 300
# Wine has neither Segoe UI, which the window names, nor Tahoma, its own
# default: without them the window shows a serif (and fonts-wine's Tahoma
# loses strokes at 15 and 16 px). Debian's DejaVu Sans stands in for both.
STAND_IN_FONTS = ("Segoe UI", "Tahoma")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WinePrefix:
    def __init__(self, wine, wineserver, purpose, **environment):
        self.wine = wine
        self.wineserver = wineserver
        self.work = tempfile.mkdtemp(prefix="windows-%s-" % purpose)
        self.home = os.path.join(self.work, "home")
        os.mkdir(self.home)
        self.environment = dict(os.environ, HOME=self.home, WINEDEBUG="-all",
                                WINEDLLOVERRIDES="mscoree,mshtml=",
                                WINEPREFIX=os.path.join(self.work, "wine"), **environment)
        try:
            self.run("wineboot", "-i")
            for font in STAND_IN_FONTS:
                self.run("reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", font,
                         "/d", "DejaVu Sans", "/f")
            self.stop()
        except BaseException:
            self.remove()
            raise

    def path(self, *parts):
        """A path inside the prefix's folder."""
        return os.path.join(self.work, "wine", *parts)

    def user_folder(self):
        users = self.path("drive_c", "users")
        return os.path.join(users, next(name for name in os.listdir(users) if name != "Public"))

    def command(self, *args):
        return [self.wine, *args]

    def run(self, *args, timeout=WINE_TIMEOUT):
        """Runs a program, then waits for every process it started (an
        uninstaller runs on from a copy of itself); the registry is on disk after.
        Its output goes to a log file, not a pipe: Wine's background services
        keep a pipe they inherit open, and reading it would wait for them."""
        with open(os.path.join(self.work, "wine.log"), "ab") as log:
            done = subprocess.run(self.command(*args), env=self.environment,
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                  timeout=timeout)
        self.wait()
        return done

    def wait(self):
        subprocess.run([self.wineserver, "-w"], env=self.environment, capture_output=True,
                       timeout=WINE_TIMEOUT, check=True)

    def stop(self):
        subprocess.run([self.wineserver, "-k"], env=self.environment, capture_output=True,
                       timeout=30)
        subprocess.run([self.wineserver, "-w"], env=self.environment, capture_output=True,
                       timeout=30)

    def remove(self):
        self.stop()
        shutil.rmtree(self.work, ignore_errors=True)
