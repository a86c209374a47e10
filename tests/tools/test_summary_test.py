"""Tests of the lines ./run-tests ends on: one per tree and one over all of them, from CTest's JUnit
files, with the reasons skipped tests give and the output of those that failed.
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "test_summary.py")

# Test cases as CTest writes them: a GoogleTest test skipped with a message, one skipped by CTest
# alone (a skip return code), one failed, one passed.
SKIPPED_BY_GTEST = """<testcase name="Programs/EveryProgram.FramesAllocateNothingOnTheHeap/{n}" status="notrun">
<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
<system-out>[ RUN      ] Programs/EveryProgram.FramesAllocateNothingOnTheHeap/{n}
/src/tests/long_run_test.cpp:72: Skipped
allocations are counted in the plain build
[  SKIPPED ] Programs/EveryProgram.FramesAllocateNothingOnTheHeap/{n} (0 ms)
</system-out></testcase>"""
SKIPPED_BY_CTEST = """<testcase name="tools.scan" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
<system-out></system-out></testcase>"""
FAILED = """<testcase name="window.particles03" status="fail"><failure message=""/>
<system-out>{lines}FAILED particles03: window shows particles (0 non-black pixels)
particles03: FAILED
</system-out></testcase>"""
PASSED = """<testcase name="window.{n}" status="run"><system-out>{n}: passed</system-out></testcase>"""


def write_tree(root, name, cases):
    tree = os.path.join(root, name)
    os.makedirs(tree)
    with open(os.path.join(tree, "ctest-results.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)">\n' + "\n".join(cases) +
                "\n</testsuite>\n")
    return tree


def summary(*args):
    result = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


class TestSummary(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="test-summary-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.root])

    def test_closing_line_counts_every_tree_and_gives_the_reasons_for_skips(self):
        plain = write_tree(self.root, "build-tests", [PASSED.format(n="particles01"), PASSED.format(n="particles02")])
        sanitized = write_tree(self.root, "build-tests-sanitized",
                               [SKIPPED_BY_GTEST.format(n="particles01"), SKIPPED_BY_GTEST.format(n="particles02"),
                                SKIPPED_BY_CTEST, PASSED.format(n="particles03")])
        status, lines = summary("--closing", plain, sanitized)
        self.assertEqual(lines, [
            "All 2 trees: 3 passed, 0 failed, 3 skipped (2 in build-tests-sanitized: allocations are counted in the "
            "plain build; 1 in build-tests-sanitized: SKIP_RETURN_CODE=77)."])
        self.assertEqual(status, 0)

    def test_failures_are_named_and_fail_the_run(self):
        cases = [
            ("a failed test", [FAILED.format(lines="")], "1 failed", "; failed: build-tests/window.particles03."),
            ("a tree that has no results", None, "0 failed", "; no results from build-tests."),
        ]
        for what, tree_cases, counted, named in cases:
            with self.subTest(what):
                root = tempfile.mkdtemp(dir=self.root)
                tree = write_tree(root, "build-tests", tree_cases) if tree_cases else os.path.join(root, "build-tests")
                status, lines = summary("--closing", tree)
                self.assertEqual(len(lines), 1)
                self.assertIn(counted, lines[0])
                self.assertTrue(lines[0].endswith(named), lines[0])
                self.assertEqual(status, 1)

    def test_a_tree_line_follows_the_end_of_each_failed_tests_output(self):
        earlier = "".join(f"ok     check {i}\n" for i in range(100))
        tree = write_tree(self.root, "build-tests-portable", [FAILED.format(lines=earlier), PASSED.format(n="x")])
        status, lines = summary(tree)
        self.assertEqual(lines[0], "--- build-tests-portable: window.particles03 FAILED; the end of its output:")
        self.assertEqual(lines[-2:], ["particles03: FAILED", "build-tests-portable: 1 passed, 1 failed, 0 skipped"])
        self.assertNotIn("ok     check 0", lines, "only the end of a long output is shown")
        self.assertIn("FAILED particles03: window shows particles (0 non-black pixels)", lines)
        self.assertEqual(status, 1)


if __name__ == "__main__":
    unittest.main()
