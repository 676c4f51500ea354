#!/usr/bin/env python3
"""The figures and lists of the docs that a program can check, kept in step
with the code: the tools README's table of expression lengths (asked of the
command), the fuzz targets docs/testing.md lists (those fuzz/CMakeLists.txt
builds), the cookbook's postcodes in the man page, and the command's example
outputs in the READMEs.

    docs_test.py PICMASK            # the tests
    docs_test.py PICMASK --update   # writes the tools README's table and count anew"""
import os
import re
import subprocess
import sys
import unittest

PICMASK = None
TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FLAVORS = ["pcre2", "ecmascript", "posix", "json-schema"]


def read(path):
    with open(os.path.join(TOP, path), encoding="utf-8") as text:
        return text.read()


def run(*args):
    return subprocess.run([PICMASK, *args], capture_output=True, text=True, timeout=60)


def cookbook_names():
    return [line.split()[0] for line in run("--list-pictures").stdout.splitlines() if line[:1] not in ("", " ")]


def exported_lengths(name, why=False):
    """Each flavor's length of the expression; "-" for none (why: the first with the reason's figure)."""
    cells = []
    for flavor in FLAVORS:
        exported = run("regex", "--flavor", flavor, "-p", name)
        if exported.returncode == 0:
            cells.append(str(len(exported.stdout.rstrip("\n"))))
            continue
        figure = re.search(r"\((more than [^)]*)\)", exported.stderr)
        first = not any(cell.startswith("-") for cell in cells)
        cells.append(f"- ({figure.group(1)})" if why and figure and first else "-")
    return cells


def shared_table_exports():
    sys.path.insert(0, os.path.join(TOP, "cases"))
    import answer
    pictures = list(dict.fromkeys(case["picture_bytes"] for case in answer.read_table()))
    exported = sum(subprocess.run([PICMASK, "regex", "--", os.fsdecode(picture)], capture_output=True).returncode == 0
                   for picture in pictures)
    return len(pictures), exported


def update():
    path = os.path.join(TOP, "tools/README.md")
    text = read("tools/README.md")
    start = text.index("| picture | pcre2 |")
    end = text.index("\n\n", start)
    rows = [f"| {name} | {' | '.join(exported_lengths(name, why=True))} |" for name in cookbook_names()]
    table = "| picture | " + " | ".join(FLAVORS) + " |\n|" + "---|" * (len(FLAVORS) + 1) + "\n" + "\n".join(rows)
    text = text[:start] + table + text[end:]
    pictures, exported = shared_table_exports()
    text = re.sub(r"Of the\s+table's \d+ pictures, \d+ are exported and \d+ refused",
                  f"Of the\ntable's {pictures} pictures, {exported} are exported and {pictures - exported} refused", text)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


class Docs(unittest.TestCase):
    def test_the_regex_length_table_is_what_the_command_exports(self):
        rows = re.findall(r"^\| ([a-z0-9-]+) \| (.+) \|$", read("tools/README.md"), re.M)
        table = {name: [cell.strip().split(" ")[0] for cell in cells.split("|")] for name, cells in rows}
        wanted = {name: exported_lengths(name) for name in cookbook_names()}
        self.assertEqual({name: table.get(name) for name in wanted}, wanted,
                         "the tools README's table is stale: docs_test.py PICMASK --update writes it anew")

    def test_the_count_of_the_shared_tables_exports(self):
        pictures, exported = shared_table_exports()
        said = re.search(r"Of the\s+table's (\d+) pictures, (\d+) are exported and (\d+) refused", read("tools/README.md"))
        self.assertEqual(tuple(map(int, said.groups())), (pictures, exported, pictures - exported))

    def test_testing_md_lists_every_fuzz_target(self):
        built = re.findall(r"^picmask_fuzzer\((\w+)", read("fuzz/CMakeLists.txt"), re.M)
        testing = read("docs/testing.md")
        listed = re.findall(r"^- \*\*(\w+)\*\*:", testing, re.M)
        self.assertEqual(sorted(listed), sorted(built))
        speeds = re.findall(r"^\| (\w+) \| [\d,]+ \|$", testing, re.M)
        self.assertEqual(sorted(speeds), sorted(built))

    def test_the_man_page_counts_the_cookbooks_postal_codes(self):
        codes = [name for name in cookbook_names() if name.startswith(("postcode-", "zip-"))]
        man = " ".join(read("man/picmask.1.in").split())
        listed = re.search(r"postal codes \(([^)]*)\)", man).group(1)
        self.assertEqual(len(listed.split(",")), len(codes), f"{listed} against {codes}")

    def test_the_readme_examples_give_what_they_show(self):
        # "$ picmask regex ..." lines, with the output on the next line.
        for path in ("README.md", "tools/README.md"):
            lines = read(path).splitlines()
            for index, line in enumerate(lines[:-1]):
                match = re.match(r"^\$ picmask regex --flavor (\S+) '([^']+)'", line)
                if match:
                    with self.subTest(path=path, line=line):
                        exported = run("regex", "--flavor", match.group(1), match.group(2))
                        self.assertEqual(exported.stdout.rstrip("\n"), lines[index + 1])


if __name__ == "__main__":
    PICMASK = sys.argv.pop(1)
    if sys.argv[1:] == ["--update"]:
        update()
    else:
        unittest.main()
