#!/usr/bin/env python3
"""The per-user installer under Wine, as a user meets it: a silent install
into a fresh prefix, what lands where (the programs, their files, the
Start-menu entries, the uninstall entry), then the uninstaller, which removes
all of that and leaves the user's reports alone.

    installer_test.py WINE WINESERVER SETUP_EXE

Debian's NSIS makes a 32-bit installer: this needs Wine's 32-bit loader
(wine32) beside wine64."""

import os
import sys
import unittest

from wine_prefix import WinePrefix, windows_path

WINE, WINESERVER, SETUP = sys.argv[1:4]
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
PRODUCT = "Site Assessment"
UNINSTALL_KEY = r"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SiteAssessmentCli"
INSTALLED_FILES = ["site-assessment.exe", "site-assessment-cli.exe", "app_logo.png",
                   "orvantis_logo_header.png", "reading-results.md", "README.md", "windows.md",
                   "uninstall.exe"]
LICENSES = ["curl.txt", "expat.txt", "mingw-w64.txt", "qt.txt"]


class InstallerUnderWine(unittest.TestCase):
    def setUp(self):
        self.wine = WinePrefix(WINE, WINESERVER, "installer")
        self.user = self.wine.user_folder()
        self.install_dir = os.path.join(self.user, "AppData/Local/Programs", PRODUCT)
        self.menu_dir = os.path.join(self.user, "AppData/Roaming/Microsoft/Windows/Start Menu",
                                     "Programs", PRODUCT)

    def tearDown(self):
        self.wine.remove()

    def uninstall_entry(self):
        with open(self.wine.path("user.reg"), encoding="utf-8",
                  errors="replace") as registry:
            text = registry.read()
        start = text.find("[" + UNINSTALL_KEY + "]")
        return None if start < 0 else text[start:text.find("\n\n", start)]

    def test_installs_both_programs_and_uninstalls_all_of_it(self):
        self.assertEqual(self.wine.run(windows_path(SETUP), "/S").returncode, 0)

        for name in INSTALLED_FILES:
            self.assertTrue(os.path.isfile(os.path.join(self.install_dir, name)), name)
        for name in LICENSES:
            self.assertTrue(os.path.isfile(os.path.join(self.install_dir, "licenses", name)), name)
        with open(os.path.join(self.install_dir, "README.md"), "rb") as installed, \
                open(README, "rb") as source:
            self.assertEqual(installed.read(), source.read(), "the README as written")

        # The Start menu opens the window, not the command line.
        with open(os.path.join(self.menu_dir, PRODUCT + ".lnk"), "rb") as link:
            target = link.read()
        self.assertIn(b"\\" + PRODUCT.encode() + b"\\site-assessment.exe", target)
        self.assertNotIn(b"site-assessment-cli.exe", target)
        self.assertTrue(os.path.isfile(os.path.join(self.menu_dir, "Uninstall " + PRODUCT + ".lnk")))

        entry = self.uninstall_entry()
        self.assertIsNotNone(entry, "no entry in Apps & features")
        self.assertIn('"UninstallString"', entry)
        self.assertIn(PRODUCT, entry)

        reports = os.path.join(self.user, "Documents", PRODUCT)
        os.makedirs(reports)
        with open(os.path.join(reports, "site-assessment-EAST.html"), "w") as report:
            report.write("<html></html>")

        uninstaller = os.path.join(self.install_dir, "uninstall.exe")
        self.assertEqual(self.wine.run(windows_path(uninstaller), "/S").returncode, 0)

        self.assertFalse(os.path.exists(self.install_dir), self.left_in(self.install_dir))
        self.assertFalse(os.path.exists(self.menu_dir), self.left_in(self.menu_dir))
        self.assertIsNone(self.uninstall_entry())
        self.assertTrue(os.path.isfile(os.path.join(reports, "site-assessment-EAST.html")),
                        "the user's reports stay")

    @staticmethod
    def left_in(folder):
        return "left behind: %s" % sorted(os.listdir(folder)) if os.path.isdir(folder) else ""


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"])
