#!/usr/bin/env python3
"""The cookbook's entries checked through the picmask command, and the command's
ways of naming an entry instead of writing its picture."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

PICMASK = None
COOKBOOK = None


def parse(path):
    """The cookbook as a list of entries, read the way the file documents."""
    entries = []
    entry = None
    with open(path, encoding="ascii") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line:
                entry = None
                continue
            key, sep, value = line.partition(": ")
            if not sep and line.endswith(":"):
                key, value = line[:-1], ""
            if key == "name":
                entry = {"name": value, "line": number, "accept": [], "refuse": []}
                entries.append(entry)
            elif key in ("accept", "refuse"):
                entry[key].append(value)
            else:
                entry[key] = value
    return entries


def run(*args, stdin=b"", env=None):
    environment = dict(os.environ)
    environment.pop("PICMASK_COOKBOOK", None)
    environment.pop("PICMASK_COOKBOOK_ONLY", None)
    environment.update(env or {})
    done = subprocess.run([PICMASK, *args], input=stdin, capture_output=True, timeout=60,
                          env=environment)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def values(lines):
    return "".join(line + "\n" for line in lines).encode()


class Entries(unittest.TestCase):
    """Each entry's examples are true of its picture, as the command answers."""

    @classmethod
    def setUpClass(cls):
        cls.entries = parse(COOKBOOK)

    def test_every_entry_is_documented_and_has_examples_both_ways(self):
        self.assertGreaterEqual(len(self.entries), 20)
        names = [entry["name"] for entry in self.entries]
        self.assertEqual(len(names), len(set(names)), "names are unique")
        for entry in self.entries:
            with self.subTest(entry=entry["name"]):
                self.assertRegex(entry["name"], r"^[a-z0-9]+(-[a-z0-9]+)*$")
                self.assertTrue(entry.get("about"), "has a one-line description")
                self.assertTrue(entry.get("picture"), "has a picture")
                self.assertGreaterEqual(len(entry["accept"]), 3)
                self.assertGreaterEqual(len(entry["refuse"]), 3)
        with open(COOKBOOK, encoding="ascii") as text:
            for number, line in enumerate(text, 1):
                self.assertFalse(line.rstrip("\n").endswith((" ", "\t")),
                                 f"line {number} ends in a space that no reader would see")

    def test_accepted_values_are_complete(self):
        for entry in self.entries:
            with self.subTest(entry=entry["name"]):
                status, out, err = run("check", "--picture-name", entry["name"],
                                       stdin=values(entry["accept"]))
                self.assertEqual((status, out, err), (0, "", ""))

    def test_refused_values_are_each_reported(self):
        for entry in self.entries:
            with self.subTest(entry=entry["name"]):
                status, out, err = run("check", "-p", entry["name"], stdin=values(entry["refuse"]))
                self.assertEqual(status, 1, err)
                reported = [int(line.split(":")[1]) for line in out.splitlines()]
                self.assertEqual(reported, list(range(1, len(entry["refuse"]) + 1)), out)

    def test_the_name_stands_for_the_entry_picture(self):
        # The same answers as the picture written out, for every example.
        for entry in self.entries:
            with self.subTest(entry=entry["name"]):
                examples = values(entry["accept"] + entry["refuse"])
                by_name = run("check", "--count", "-p", entry["name"], stdin=examples)
                written = run("check", "--count", "--", entry["picture"], stdin=examples)
                self.assertEqual(by_name, written)
                self.assertRegex(by_name[1], rf"^{len(entry['accept'])} complete, ")

    def test_list_shows_every_entry_in_order_in_columns(self):
        status, out, err = run("--list-pictures")
        self.assertEqual((status, err), (0, ""))
        # A picture too long for its column has its line alone, the
        # description on the next line, in the description's column.
        lines = out.splitlines()
        rows = []
        for line in lines:
            if line.startswith(" "):
                rows[-1] = (rows[-1][0], rows[-1][1], line)
            else:
                rows.append((line.split()[0], line, None))
        self.assertEqual([name for name, _, _ in rows], [e["name"] for e in self.entries])
        about_column = None
        for (name, line, continued), entry in zip(rows, self.entries):
            with self.subTest(entry=name):
                rest = line[len(name):].strip()
                self.assertTrue(rest.startswith(entry["picture"]), line)
                described = continued if continued is not None else line
                self.assertTrue(described.endswith("  " + entry["about"]), described)
                column = len(described) - len(entry["about"])
                about_column = about_column or column
                self.assertEqual(column, about_column, "descriptions start in one column")

    def test_clean_under_lint(self):
        for entry in self.entries:
            with self.subTest(entry=entry["name"]):
                status, out, err = run("lint", "--", entry["picture"])
                self.assertEqual((status, out, err), (0, "", ""))


class Naming(unittest.TestCase):
    """--picture-name and --list-pictures, their errors and the cookbook file."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def cookbook(self, text):
        path = os.path.join(self.dir.name, "cookbook.txt")
        with open(path, "w", encoding="ascii", newline="") as out:
            out.write(text)
        return {"PICMASK_COOKBOOK": path}, path

    def test_every_command_takes_a_name(self):
        path = os.path.join(self.dir.name, "zips.txt")
        with open(path, "wb") as out:
            out.write(b"12345\n1234\n")
        self.assertEqual(run("check", "-p", "zip-us", path, "-"),
                         (1, f"{path}:2:5: incomplete, expected a digit\n", ""))
        self.assertEqual(run("format", "--picture-name=phone-us", stdin=b"5551234567\n"),
                         (0, "(555) 123-4567\n", ""))
        status, out, _ = run("explain", "-p", "weekday")
        self.assertEqual((status, out), run("explain", "{Mon,T{ue,hu},Wed,Fri,S{at,un}}")[:2])
        # With a name, the first argument after the command is a file.
        self.assertEqual(run("check", "-p", "postcode-de", "--count", path)[:2],
                         (1, "1 complete, 1 incomplete, 0 refused\n"))

    def test_usage_errors(self):
        cases = [
            (("check", "-p", "phone-xx"),
             "picmask: no picture named 'phone-xx' in the cookbook; did you mean phone-us, phone-uk, phone-fr?\n"
             "Try 'picmask --list-pictures'.\n"),
            (("check", "-p", "phone"),
             "picmask: no picture named 'phone' in the cookbook; did you mean phone-us, phone-us-area-optional, "
             "phone-uk, phone-fr, phone-e164?\nTry 'picmask --list-pictures'.\n"),
            (("check", "-p", "zip"),
             "picmask: no picture named 'zip' in the cookbook; did you mean zip-us?\nTry 'picmask --list-pictures'.\n"),
            (("check", "-p", "Phone\x01"),
             "picmask: no picture named 'Phone\\x01' in the cookbook\nTry 'picmask --list-pictures'.\n"),
            (("check", "-p"), "picmask: missing NAME after -p\nTry 'picmask --help'.\n"),
            (("check", "--picture-name"),
             "picmask: missing NAME after --picture-name\nTry 'picmask --help'.\n"),
            (("explain", "-p", "zip-us", "extra"),
             "picmask: explain takes one PICTURE only\nTry 'picmask --help'.\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (2, "", message))

    def test_a_cookbook_of_ones_own(self):
        env, path = self.cookbook("# mine\r\nname: order\r\nabout: An order number\r\n"
                                  "picture: ORD-####\r\naccept: ORD-0042\r\n\r\n"
                                  "name: empty-ok\npicture: [#]\nrefuse:\n\n"
                                  "name: zip-us\nabout: Mine\npicture: #####\n")
        self.assertEqual(run("check", "-p", "order", stdin=b"ord-0042\n", env=env), (0, "", ""))
        self.assertEqual(run("check", "-p", "empty-ok", stdin=b"\n", env=env), (0, "", ""))
        # Added to the installed cookbook; one's own entry takes the place of one of the same name.
        status, out, _ = run("-l", env=env)
        names = [line.split()[0] for line in out.splitlines() if not line.startswith(" ")]
        self.assertEqual(status, 0)
        self.assertIn("phone-us", names)
        self.assertEqual(names[-2:], ["order", "empty-ok"])
        self.assertEqual(names.count("zip-us"), 1)
        self.assertEqual(run("check", "-p", "zip-us", stdin=b"12345-6789\n", env=env)[0], 1)
        self.assertEqual(run("check", "-p", "phone-us", stdin=b"(555) 123-4567\n", env=env), (0, "", ""))
        # Several files, ':' between them; PICMASK_COOKBOOK_ONLY=1 reads them alone.
        other = os.path.join(self.dir.name, "other.txt")
        with open(other, "w", encoding="ascii") as out:
            out.write("name: order\nabout: Another\npicture: N-##\n")
        both = {"PICMASK_COOKBOOK": path + ":" + other, "PICMASK_COOKBOOK_ONLY": "1"}
        self.assertEqual(run("-l", env=both),
                         (0, "order     N-##   Another\nempty-ok  [#]\nzip-us    #####  Mine\n", ""))
        self.assertEqual(run("check", "-p", "phone-us", env=both)[0], 2)

    def test_malformed_cookbooks_are_named_by_line(self):
        cases = [
            ("name: a\npicture: #\nsize: 3\n", "3: unknown key 'size'"),
            ("name: a\nabout: x\n\nname: b\npicture: #\n", "1: entry 'a' has no picture"),
            ("name: a\npicture: #\n\nname: a\npicture: ?\n", "4: a second entry named 'a'"),
            ("name: Phone US\npicture: #\n", "1: name 'Phone US' is not lower case letters, digits and '-'"),
            ("picture: #\n", "1: 'picture' before the entry's 'name'"),
            ("name: a\npicture:#\n", "2: expected 'KEY: VALUE'"),
            ("name: a\npicture: #\npicture: ?\n", "3: a second picture in entry 'a'"),
            ("name: a\npicture:\n", "2: empty picture"),
        ]
        for text, reason in cases:
            with self.subTest(text=text):
                env, path = self.cookbook(text)
                self.assertEqual(run("--list-pictures", env=env), (2, "", f"picmask: {path}:{reason}\n"))
                self.assertEqual(run("check", "-p", "a", env=env), (2, "", f"picmask: {path}:{reason}\n"))

    def test_a_missing_cookbook_is_named(self):
        missing = os.path.join(self.dir.name, "none.txt")
        self.assertEqual(run("-l", env={"PICMASK_COOKBOOK": missing}),
                         (2, "", f"picmask: cannot find the cookbook {missing} named by PICMASK_COOKBOOK\n"))

    def test_a_program_outside_its_build_reads_the_cookbook_beside_it(self):
        # The layout of an installation: PREFIX/bin/picmask, PREFIX/share/picmask.
        prefix = os.path.join(self.dir.name, "prefix")
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "share", "picmask"))
        program = os.path.join(prefix, "bin", "picmask")
        shutil.copy2(PICMASK, program)
        with open(os.path.join(prefix, "share", "picmask", "cookbook.txt"), "w") as out:
            out.write("name: beside\npicture: ##\n")
        done = subprocess.run([program, "--list-pictures"], capture_output=True, timeout=60,
                              env={k: v for k, v in os.environ.items() if k != "PICMASK_COOKBOOK"})
        self.assertEqual((done.returncode, done.stdout), (0, b"beside  ##\n"))

if __name__ == "__main__":
    PICMASK, COOKBOOK = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=1)
