"""What the docs tell the admin to copy holds: the JSON example passes the
report's schema, and every cron line runs the program where the package
installs it."""
import glob
import json
import os
import re
import unittest

import jsonschema

SOURCE = os.environ["SITE_ASSESSMENT_SOURCE"]


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as file:
        return file.read()


class Docs(unittest.TestCase):
    def test_the_reference_json_example_passes_the_schema(self):
        page = read("docs/reference.md")
        example = re.search(r"^```json\n(.*?)^```$", page, re.MULTILINE | re.DOTALL)
        self.assertIsNotNone(example, "docs/reference.md has no JSON example")
        schema = json.loads(read("site_assessment_report/report-schema.json"))
        jsonschema.validate(json.loads(example.group(1)), schema,
                            format_checker=jsonschema.FormatChecker())

    def test_cron_lines_run_the_installed_program(self):
        pages = ["README.md"] + sorted(
            os.path.relpath(path, SOURCE)
            for path in glob.glob(os.path.join(SOURCE, "docs", "*.md")) +
            glob.glob(os.path.join(SOURCE, "man", "*.1")))
        cron_line = re.compile(r"^(?:[\d*/,-]+\s+){5}(\S+)", re.MULTILINE)
        seen = 0
        for page in pages:
            for match in cron_line.finditer(read(page).replace("\\-", "-")):
                command = match.group(1)
                if "site-assessment" in command:
                    seen += 1
                    self.assertEqual(command, "/usr/bin/site-assessment-cli",
                                     f"{page}: {match.group(0)}")
        self.assertGreater(seen, 0, "no cron line found")

    def test_every_synopsis_names_the_options_of_the_manual_page(self):
        # The manual page's synopsis is held to --help by cli_help_manual_test.
        manual = read("man/site-assessment-cli.1").replace("\\-", "-")
        synopsis = re.search(r"^\.SH SYNOPSIS\n(.*?)^\.SH ", manual, re.MULTILINE | re.DOTALL)
        option = re.compile(r"(?<![\w-])--?[a-z][\w-]*")
        expected = set(option.findall(synopsis.group(1)))
        self.assertIn("--proxy", expected)
        for page in ("README.md", "docs/usage.md"):
            blocks = re.findall(r"^```\n(site-assessment-cli \[.*?)^```$", read(page),
                                re.MULTILINE | re.DOTALL)
            self.assertTrue(blocks, f"{page} has no synopsis")
            named = set(option.findall(blocks[0]))
            self.assertEqual(sorted(expected - named), [], f"{page}'s synopsis lacks these")
            self.assertEqual(sorted(named - expected), [], f"{page}'s synopsis has these more")


if __name__ == "__main__":
    unittest.main()
