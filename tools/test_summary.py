"""What the test runs of our build trees came to, from the JUnit files CTest writes.

usage: test_summary.py [--closing] TREE ...

For each TREE (a build directory whose CTest run wrote TREE/ctest-results.xml) prints one line of
how many tests passed, failed and were skipped, after the name and the end of the output of each
test that failed. With --closing it prints instead one line over all the trees together, with the
reasons the skipped tests give and the names of those that failed. Exits with status 1 if a test failed or a tree has no results.
"""

import argparse
import collections
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

RESULTS = "ctest-results.xml"  # the JUnit file in each tree
FAILED_OUTPUT_LINES = 40       # lines of a failed test's output shown


class Tree:
    """The results of one tree's run: names of the tests that passed, failed and were skipped."""

    def __init__(self, path):
        self.name = os.path.basename(os.path.normpath(path))
        self.passed, self.failed, self.skipped = [], [], []
        self.output = {}   # failed test -> its output
        self.reasons = {}  # skipped test -> why
        self.missing = not os.path.exists(os.path.join(path, RESULTS))
        if not self.missing:
            self.read(os.path.join(path, RESULTS))

    def read(self, results):
        for case in ElementTree.parse(results).getroot().iter("testcase"):
            name = case.get("name")
            output = case.findtext("system-out") or ""
            skipped = case.find("skipped")
            if skipped is not None or case.get("status") == "disabled":
                self.skipped.append(name)
                self.reasons[name] = skip_reason(output, skipped)
            elif case.get("status") == "run":
                self.passed.append(name)
            else:
                self.failed.append(name)
                self.output[name] = output

    def line(self):
        if self.missing:
            return f"{self.name}: no results (its tests did not run)"
        return (f"{self.name}: {len(self.passed)} passed, {len(self.failed)} failed, "
                f"{len(self.skipped)} skipped")


def skip_reason(output, skipped):
    """The reason a skipped test gives: GoogleTest's message after "Skipped", else CTest's."""
    match = re.search(r": Skipped\n(.*?)\n", output)
    if match and match.group(1).strip():
        return match.group(1).strip()
    if skipped is not None and skipped.get("message"):
        return skipped.get("message")
    return "disabled"


def closing_line(trees):
    passed = sum(len(tree.passed) for tree in trees)
    failed = sum(len(tree.failed) for tree in trees)
    skipped = sum(len(tree.skipped) for tree in trees)
    line = f"All {len(trees)} trees: {passed} passed, {failed} failed, {skipped} skipped"
    why = collections.Counter((tree.name, reason) for tree in trees for reason in tree.reasons.values())
    if why:
        line += " (" + "; ".join(f"{count} in {name}: {reason}" for (name, reason), count
                                 in sorted(why.items(), key=lambda item: (-item[1], item[0]))) + ")"
    failures = [f"{tree.name}/{name}" for tree in trees for name in tree.failed]
    if failures:
        line += "; failed: " + ", ".join(failures)
    missing = [tree.name for tree in trees if tree.missing]
    if missing:
        line += "; no results from " + ", ".join(missing)
    return line + "."


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--closing", action="store_true", help="end on one line over all the trees")
    parser.add_argument("trees", nargs="+")
    args = parser.parse_args()
    trees = [Tree(path) for path in args.trees]
    if args.closing:
        print(closing_line(trees))
    else:
        for tree in trees:
            for name in tree.failed:
                lines = tree.output[name].rstrip("\n").splitlines()
                print(f"--- {tree.name}: {name} FAILED; the end of its output:")
                print("\n".join(lines[-FAILED_OUTPUT_LINES:]))
            print(tree.line())
    return 1 if any(tree.failed or tree.missing for tree in trees) else 0


if __name__ == "__main__":
    sys.exit(main())
