"""The engine's folders stand in layers: a file includes only what its own
folder or a folder below it implements, so no include runs back up."""
import os
import re
import unittest

SOURCE = os.environ["SITE_ASSESSMENT_SOURCE"]
CORE = os.path.join(SOURCE, "site_assessment_core")
SRC = os.path.join(CORE, "src")

# Bottom first; folders on one line stand side by side and do not include each other.
LAYERS = [
    ["text"],
    ["platform"],
    ["records"],
    ["probe"],
    ["reachability"],
    ["dns"],
    ["network"],
    ["speedtest/client"],
    ["speedtest/measurement"],
    ["speedtest/speedtest_net", "speedtest/cloudflare"],
    ["speedtest"],
    ["run"],
]
LAYER_OF = {folder: depth for depth, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def sources():
    for directory, _, names in os.walk(SRC):
        for name in names:
            if name.endswith((".cpp", ".hpp")):
                yield os.path.join(directory, name)


def folder_of(path):
    return os.path.relpath(os.path.dirname(path), SRC).replace(os.sep, "/")


def implementing_folders():
    """A public header's folder is the one whose source bears its name;
    headers that only declare (no source of that name) belong to none."""
    folders = {}
    for path in sources():
        stem = os.path.basename(path).rsplit(".", 1)[0].removesuffix("_windows")
        if path.endswith(".cpp"):
            folders[f"site_assessment_core/{stem}.hpp"] = folder_of(path)
    return folders


def included_folder(include, public):
    if include.startswith("site_assessment_core/"):
        return public.get(include)
    if os.path.exists(os.path.join(SRC, include)):
        return folder_of(os.path.join(SRC, include))
    return None


class IncludeLayers(unittest.TestCase):
    maxDiff = None

    def test_every_folder_has_a_layer(self):
        self.assertEqual(sorted({folder_of(path) for path in sources()} - set(LAYER_OF)), [])

    def test_no_include_runs_back_up(self):
        public = implementing_folders()
        upward = []
        for path in sources():
            own = folder_of(path)
            with open(path, encoding="utf-8") as file:
                includes = INCLUDE.findall(file.read())
            for include in includes:
                target = included_folder(include, public)
                if target is None or target == own:
                    continue
                if LAYER_OF[target] >= LAYER_OF[own]:
                    upward.append(f"{os.path.relpath(path, SOURCE)} includes {include} ({target})")
        self.assertEqual(upward, [])

    def test_the_speed_test_client_includes_neither_network(self):
        client = os.path.join(SRC, "speedtest", "client")
        for name in os.listdir(client):
            with open(os.path.join(client, name), encoding="utf-8") as file:
                text = file.read()
            for network in ("speedtest/speedtest_net/", "speedtest/cloudflare/"):
                self.assertNotIn(network, text, name)


if __name__ == "__main__":
    unittest.main()
