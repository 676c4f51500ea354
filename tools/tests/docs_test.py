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


def table(text, header):
    """The rows of the table that starts with the line header: {first cell: the other cells}."""
    start = text.index(header)
    end = text.find("\n\n", start)
    rows = {}
    for line in text[start:end if end >= 0 else len(text)].splitlines()[2:]:
        cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        rows[cells[0]] = cells[1:]
    return rows


BY_HAND_HEADER = "| picture | shortest by hand (pcre2) |"


def by_hand():
    """The shortest expression found by hand for each cookbook picture."""
    rows = {}
    for line in read("tools/tests/regex_by_hand.tsv").splitlines():
        if line and not line.startswith("#"):
            name, expression = line.split("\t")
            rows[name] = expression
    return rows


def by_hand_rows():
    """For each picture: its expression by hand, that one's length, the export's and their ratio."""
    rows = {}
    for name, expression in by_hand().items():
        exported = run("regex", "-p", name).stdout.rstrip("\n")
        rows[name] = [expression, len(expression), len(exported), len(exported) / len(expression)]
    return rows


def by_hand_table():
    lines = [BY_HAND_HEADER + " by hand | export | times |", "|---|---|---|---|---|"]
    for name, (expression, hand, exported, ratio) in by_hand_rows().items():
        code = expression.replace("|", "\\|")
        lines.append(f"| {name} | `{code}` | {hand} | {exported} | {ratio:.2f} |")
    return "\n".join(lines)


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
    start = text.index(BY_HAND_HEADER)
    end = text.index("\n\n", start)
    text = text[:start] + by_hand_table() + text[end:]
    pictures, exported = shared_table_exports()
    text = re.sub(r"Of the\s+table's \d+ pictures, \d+ are exported and \d+ refused",
                  f"Of the\ntable's {pictures} pictures, {exported} are exported and {pictures - exported} refused", text)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


class Docs(unittest.TestCase):
    def test_the_regex_length_table_is_what_the_command_exports(self):
        rows = table(read("tools/README.md"), "| picture | pcre2 |")
        lengths = {name: [cell.split(" ")[0] for cell in cells] for name, cells in rows.items()}
        wanted = {name: exported_lengths(name) for name in cookbook_names()}
        self.assertEqual({name: lengths.get(name) for name in wanted}, wanted,
                         "the tools README's table is stale: docs_test.py PICMASK --update writes it anew")

    def test_every_export_is_at_most_half_again_the_shortest_by_hand(self):
        measured = by_hand_rows()
        self.assertEqual(sorted(measured), sorted(cookbook_names()), "a cookbook picture has no expression by hand")
        text = read("tools/README.md")
        start = text.index(BY_HAND_HEADER)
        self.assertEqual(text[start:text.index("\n\n", start)], by_hand_table(),
                         "the tools README's table by hand is stale: docs_test.py PICMASK --update writes it anew")
        for name, (expression, hand, exported, _) in measured.items():
            with self.subTest(picture=name):
                self.assertLessEqual(exported, 1.5 * hand, f"{expression} by hand, the export {exported} characters")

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
