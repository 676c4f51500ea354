#!/usr/bin/env python3
"""The manual pages render without warnings, and picmask(1) documents exactly
the commands and options that 'picmask --help' lists."""
import os
import re
import subprocess
import sys
import unittest

PICMASK = None
PAGES = []


def render(page, width=80):
    """The page as man shows it, and what man and groff said on the way."""
    env = dict(os.environ, MANWIDTH=str(width), MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    done = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, env=env,
                          timeout=60, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def sections(text):
    """Rendered sections by heading: lines that start in the first column."""
    found = {}
    name = None
    for line in text.splitlines()[1:]:
        if line and not line[0].isspace():
            name = line.strip()
            found[name] = []
        elif name:
            found[name].append(line)
    return found


def help_text():
    done = subprocess.run([PICMASK, "--help"], capture_output=True, timeout=60)
    assert done.returncode == 0
    return done.stdout.decode()


class Rendering(unittest.TestCase):
    def test_groff_and_man_say_nothing(self):
        for page in PAGES:
            for width in (80, 60):
                with self.subTest(page=os.path.basename(page), width=width):
                    status, out, err = render(page, width)
                    self.assertEqual((status, err), (0, ""))
                    self.assertIn("NAME", out)
            with self.subTest(page=os.path.basename(page), renderer="groff -ww"):
                done = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page],
                                      capture_output=True, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, b""))

    def test_the_header_carries_the_program_version(self):
        version = subprocess.run([PICMASK, "--version"], capture_output=True,
                                 timeout=60).stdout.decode().strip()
        for page in PAGES:
            with self.subTest(page=os.path.basename(page)):
                _, out, _ = render(page)
                self.assertIn(version, out.splitlines()[-1])


class Examples(unittest.TestCase):
    def test_every_example_prints_what_the_page_shows(self):
        _, out, _ = render(PAGES[0], width=200)
        examples = []
        for line in sections(out)["EXAMPLES"]:
            text = line.strip()
            if text.startswith("$ "):
                examples.append((text[2:], []))
            elif examples and line.startswith(" " * 14):
                examples[-1][1].append(line[14:].rstrip())
        self.assertGreaterEqual(len(examples), 4)
        env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(PICMASK)) + os.pathsep
                   + os.environ.get("PATH", ""))
        for command, shown in examples:
            with self.subTest(command=command):
                done = subprocess.run(["sh", "-c", command + " 2>&1"], capture_output=True,
                                      env=env, timeout=60)
                self.assertEqual(done.stdout.decode().rstrip("\n").split("\n"), shown)


class SameAsHelp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.help = help_text()
        _, out, _ = render(PAGES[0])
        cls.page = sections(out)

    def test_every_option_of_help_is_in_the_page(self):
        options = re.findall(r"^\s+(?:(-\w), )?(--[\w-]+)", self.help, re.M)
        self.assertGreaterEqual(len(options), 3, self.help)
        documented = [line.strip() for line in self.page["OPTIONS"]]
        for short, long in options:
            with self.subTest(option=long):
                self.assertTrue(any(line.startswith(f"{short}, {long}" if short else long) for line in documented),
                                "\n".join(documented))

    def test_the_page_has_no_option_that_help_lacks(self):
        tags = re.findall(r"^ {7}(-[^ ].*)$", "\n".join(self.page["OPTIONS"]), re.M)
        for tag in tags:
            with self.subTest(tag=tag):
                # A short paragraph may share the tag's line, two spaces on.
                for option in re.findall(r"--?[\w][\w-]*", tag.split("  ")[0]):
                    self.assertRegex(self.help, rf"(?<![\w-]){re.escape(option)}(?![\w-])")

    def test_every_command_of_help_is_in_the_page(self):
        commands = re.findall(r"^(?:Usage:)?\s+picmask ([a-z]+)", self.help, re.M)
        self.assertGreaterEqual(len(commands), 3, self.help)
        synopsis = "\n".join(self.page["SYNOPSIS"])
        tags = [line.split()[0] for line in self.page["COMMANDS"] if re.match(r"^ {7}\S", line)]
        for command in commands:
            with self.subTest(command=command):
                self.assertIn(f"picmask {command}", synopsis)
                self.assertIn(command, tags)

    def test_every_exit_status_is_explained(self):
        statuses = [line.split()[0] for line in self.page["EXIT STATUS"] if re.match(r"^ {7}\d", line)]
        self.assertEqual(statuses, ["0", "1", "2"])
        for status in statuses:
            self.assertRegex(self.help, rf"\b{status} ")


if __name__ == "__main__":
    PICMASK, PAGES = sys.argv[1], sys.argv[2:]
    unittest.main(argv=sys.argv[:1], verbosity=1)
