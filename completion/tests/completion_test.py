#!/usr/bin/env python3
"""picmask's bash completion, driven through bash -i and bash-completion."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

PICMASK = None
COMPLETION = None
HERE = os.path.dirname(os.path.abspath(__file__))


def complete(lines, cwd, env=None, completion_file=None):
    """The candidates bash offers at the end of each command line, sorted."""
    environment = dict(os.environ)
    environment.pop("PICMASK_COOKBOOK", None)
    environment["PATH"] = os.path.dirname(PICMASK) + os.pathsep + environment.get("PATH", "")
    environment.update(env or {})
    done = subprocess.run(
        ["bash", "--norc", "--noprofile", "-i", os.path.join(HERE, "complete.bash"),
         *([completion_file] if completion_file else [])],
        input="".join(line + "\n" for line in lines).encode(), capture_output=True,
        cwd=cwd, env=environment, timeout=120)
    assert done.returncode == 0, done.stderr.decode()
    answers = {}
    for row in done.stdout.decode().splitlines():
        line, *candidates = row.split("\t")
        answers[line] = sorted(candidates)
    return answers


def picmask(*args):
    return subprocess.run([PICMASK, *args], capture_output=True, timeout=60).stdout.decode()


class Completion(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        for name in ("a.txt", "b.txt"):
            open(os.path.join(self.dir.name, name), "w").close()

    def test_commands_options_names_and_files(self):
        files = ["a.txt", "b.txt"]
        cases = {
            "picmask ": ["check", "explain", "format", "help", "lint", "regex"],
            "picmask regex --flavor ": ["ecmascript", "json-schema", "pcre2", "posix"],
            "picmask regex --flavor pcre2 '#' ": [],
            "picmask ex": ["explain"],
            "picmask --c": ["--canonical", "--count", "--csv"],
            # Columns: -f is a field with check, -P completes the entry after NAME=.
            "picmask check --csv -P zip=zip": ["zip=zip-us"],
            "picmask check -f phone=### ": files,
            "picmask format --tsv -P 2=weekday -f 3=## a": ["a.txt"],
            "picmask check --pic": ["--picture-name"],
            "picmask check -p zip": ["zip-us"],
            "picmask check --picture-name postcode-d": ["postcode-de"],
            "picmask check --picture-name=we": ["weekday", "weekday-full"],
            "picmask -p zip-us check ": files,
            "picmask check -p weekday a": ["a.txt"],
            "picmask check '###' ": files,
            "picmask -c check ### b": ["b.txt"],
            "picmask format -- -## ": files,
            # The picture is typed, not completed; explain takes no file.
            "picmask check ": [],
            "picmask format -c ": [],
            "picmask explain '###' ": [],
            "picmask explain -p zip-us ": [],
        }
        answers = complete(list(cases), self.dir.name, completion_file=COMPLETION)
        for line, expected in cases.items():
            with self.subTest(line=line):
                self.assertEqual(answers[line], expected)

    def test_lists_come_from_the_program(self):
        # What picmask itself says is what is offered: its --help and its cookbook.
        answers = complete(["picmask --", "picmask check -p "], self.dir.name, completion_file=COMPLETION)
        self.assertEqual(answers["picmask --"],
                         sorted(re.findall(r"^\s+(?:-\w, )?(--[\w-]+)", picmask("--help"), re.M)))
        names = [line.split()[0] for line in picmask("--list-pictures").splitlines() if not line.startswith(" ")]
        self.assertGreaterEqual(len(names), 20)
        self.assertEqual(answers["picmask check -p "], sorted(names))
        mine = os.path.join(self.dir.name, "mine.txt")
        with open(mine, "w") as out:
            out.write("name: order-number\npicture: ORD-####\n")
        answers = complete(["picmask check -p "], self.dir.name, env={"PICMASK_COOKBOOK": mine, "PICMASK_COOKBOOK_ONLY": "1"},
                           completion_file=COMPLETION)
        self.assertEqual(answers["picmask check -p "], ["order-number"])


if __name__ == "__main__":
    PICMASK, COMPLETION = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=1)
