"""`site-assessment-cli --help` and its manual page name the same options, in
the usage line and the SYNOPSIS as in the option lists, and the same exit
statuses, so neither can be extended without the other."""
import os
import re
import subprocess
import unittest

CLI = os.environ["SITE_ASSESSMENT_CLI"]
MANUAL = os.environ["SITE_ASSESSMENT_CLI_MANUAL"]
TIMEOUT = 30


def manual_section(source, title):
    """The roff lines of one .SH section."""
    match = re.search(r"^\.SH " + re.escape(title) + r"\n(.*?)(?=^\.SH |\Z)", source,
                      re.MULTILINE | re.DOTALL)
    if not match:
        raise AssertionError(f"{MANUAL} has no {title} section")
    return match.group(1)


def tagged_items(section):
    """The first line after each .TP: the options or statuses the section lists."""
    return [line.replace("\\-", "-") for line in re.findall(r"^\.TP\n(.*)$", section, re.MULTILINE)]


class HelpAndManualAgree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.help = subprocess.run([CLI, "--help"], capture_output=True, text=True, check=True,
                                  timeout=TIMEOUT).stdout
        with open(MANUAL, encoding="utf-8") as manual:
            cls.manual = manual.read()

    def assert_same(self, what, in_help, in_manual):
        missing_in_manual = sorted(in_help - in_manual)
        missing_in_help = sorted(in_manual - in_help)
        problems = [f"{what} {item} is in --help but not in the manual page {MANUAL}"
                    for item in missing_in_manual]
        problems += [f"{what} {item} is in the manual page {MANUAL} but not in --help"
                     for item in missing_in_help]
        if problems:
            self.fail("\n".join(problems))

    def test_options(self):
        # The help's option list: lines that start, indented, with options.
        in_help = set()
        for line in self.help.splitlines():
            listed = re.match(r"^ {2}(-[\w-]+(?:, --[\w-]+)*)", line)
            if listed:
                in_help.update(re.findall(r"--?[\w-]+", listed.group(1)))
        in_manual = set()
        for item in tagged_items(manual_section(self.manual, "OPTIONS")):
            in_manual.update(re.findall(r"(?<![\w-])--?[a-z][\w-]*", item))
        self.assertIn("--help", in_help, self.help)
        self.assert_same("option", in_help, in_manual)

    def test_synopsis(self):
        # The usage lines run from "Usage:" to the first empty line.
        usage = self.help[self.help.index("Usage:"):].split("\n\n", 1)[0]
        in_help = set(re.findall(r"(?<![\w-])--?[a-z][\w-]*", usage))
        synopsis = manual_section(self.manual, "SYNOPSIS").replace("\\-", "-")
        in_manual = set(re.findall(r"(?<![\w-])--?[a-z][\w-]*", synopsis))
        self.assertIn("--region", in_help, usage)
        self.assert_same("option in the synopsis", in_help, in_manual)

    def test_exit_statuses(self):
        # "Exit status: 0 ...; 1 ...;\n130 or 143 ..." : the numbers that open a clause.
        paragraph = self.help[self.help.index("Exit status:") + len("Exit status:"):]
        in_help = set()
        for clause in re.split(r"[;\n]", paragraph):
            opening = re.match(r"\s*(\d+(?:\s+or\s+\d+)*)\s", clause)
            if opening:
                in_help.update(re.findall(r"\d+", opening.group(1)))
        in_manual = {re.sub(r"^\.B\s+", "", item).strip()
                     for item in tagged_items(manual_section(self.manual, "EXIT STATUS"))}
        self.assertIn("0", in_help, paragraph)
        self.assert_same("exit status", in_help, in_manual)

    def test_each_option_is_under_the_exit_status_the_help_gives_it(self):
        # "3 the assessment ... (also --ip with ...)": the options a status names.
        paragraph = self.help[self.help.index("Exit status:") + len("Exit status:"):]
        in_help = {}
        for clause in " ".join(paragraph.split()).split(";"):
            opening = re.match(r"\s*(\d+)", clause)
            if opening:
                in_help[opening.group(1)] = set(re.findall(r"--[a-z][\w-]*", clause))
        section = manual_section(self.manual, "EXIT STATUS").replace("\\-", "-")
        in_manual = {}
        for item in re.split(r"^\.TP\n", section, flags=re.MULTILINE)[1:]:
            status, _, body = item.partition("\n")
            in_manual[re.sub(r"^\.B\s+", "", status).strip()] = set(
                re.findall(r"--[a-z][\w-]*", body))
        self.assertIn("--ip", in_help.get("3", set()), paragraph)
        problems = [f"{option} is under exit status {status} in --help but under {other} in "
                    f"the manual page {MANUAL}"
                    for status, options in in_help.items() for option in sorted(options)
                    for other, named in sorted(in_manual.items())
                    if other != status and option in named]
        if problems:
            self.fail("\n".join(problems))


if __name__ == "__main__":
    unittest.main()
