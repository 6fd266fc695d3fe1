#!/usr/bin/env python3
"""scripts/check-layering on a copy of the repository's sources: the tree as it is passes, and
each include planted across a forbidden arrow fails with its file:line and the rule it breaks,
while allowed and outside includes planted the same way pass.

    check_layering_test.py ROOT
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
SCRIPT = os.path.join(ROOT, "scripts", "check-layering")
FOLDERS = ["include", "platform", "sdk", "sandbox", "tools", "demo", "examples", "tests", "bench", "fuzz"]

# (the file planted in: a glob in the copy, the include line, what the output must say);
# None: the include is allowed and the tree still passes.
CASES = [
    ("sdk/class/*.cpp", '#include "platform/curl/CurlHttpClient.h"', "sdk/class -> curl"),
    ("sdk/pay/*.cpp", "#include <tirel/platform/webkit/WebKitWebView.h>", "sdk/pay -> webkit"),
    ("sdk/gateway/*.cpp", '#  include "platform/sqlite/SqliteKeychain.h"', "sdk/gateway -> sqlite"),
    ("sdk/cashier_ui/*.cpp", "#include <tirel/platform/PlatformFactory.h>", "sdk/cashier_ui -> factory"),
    ("sdk/cashier_ui/*.cpp", '#include "sdk/pay/ReplyDecoder.h"', "sdk/cashier_ui -> sdk/pay"),
    ("sdk/gateway/*.cpp", '#include "sdk/pay/ReplyDecoder.h"', "sdk/gateway -> sdk/pay"),
    ("platform/foundation/*.cpp", "#include <tirel/platform/uikit/View.h>", "foundation -> uikit"),
    ("platform/uikit/*.cpp", '#include "sdk/class/SdkCommand.h"', "uikit -> sdk/class"),
    ("platform/curl/*.cpp", '#include "platform/sqlite/SqliteConnection.h"', "curl -> sqlite"),
    ("sandbox/*.cpp", '#include "demo/DemoGame.h"', "sandbox -> demo"),
    ("include/tirel/platform/foundation/*.h", '#include "platform/foundation/Base64.h"',
     "public header includes the private platform/foundation/Base64.h"),
    ("sdk/class/*.cpp", "#include <tirel/platform/foundation/Log.h>", None),
    ("sdk/class/*.cpp", "#include <vector>", None),
    ("sdk/class/*.cpp", '// #include "platform/curl/CurlHttpClient.h"', None),
    ("sdk/gateway/*.cpp", '#include "sdk/pay/NSStringQZEX.h"', None),
    ("platform/gtk/*.cpp", "#include <tirel/platform/webkit/WebKitWebView.h>", None),
]


def run(root):
    result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout + result.stderr


class CheckLayeringTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="layering-")
        cls.copy = os.path.join(cls.work, "tree")
        ignore = shutil.ignore_patterns("corpus", "*.png", "*.json", "*.txt", "*.dict")
        for folder in FOLDERS:
            if os.path.isdir(os.path.join(ROOT, folder)):
                shutil.copytree(os.path.join(ROOT, folder), os.path.join(cls.copy, folder), ignore=ignore)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_the_tree_as_it_is_passes(self):
        status, output = run(self.copy)
        self.assertEqual(status, 0, output)

    def test_planted_includes(self):
        for pattern, line, expected in CASES:
            with self.subTest(line=line, planted_in=pattern):
                files = sorted(glob.glob(os.path.join(self.copy, pattern), recursive=True))
                self.assertTrue(files, f"nothing matches {pattern}")
                target = files[0]
                with open(target, encoding="utf-8") as text:
                    original = text.read()
                try:
                    with open(target, "a", encoding="utf-8") as text:
                        text.write(("" if original.endswith("\n") else "\n") + line + "\n")
                    number = original.count("\n") + (1 if original.endswith("\n") else 2)
                    status, output = run(self.copy)
                finally:
                    with open(target, "w", encoding="utf-8") as text:
                        text.write(original)
                if expected is None:
                    self.assertEqual(status, 0, output)
                else:
                    where = os.path.relpath(target, self.copy) + f":{number}:"
                    self.assertEqual(status, 1, output)
                    self.assertIn(where, output)
                    self.assertIn(expected, output)
                    self.assertEqual(len(output.strip().splitlines()), 2, output)  # the line and the summary


if __name__ == "__main__":
    unittest.main()
