#!/usr/bin/env python3
"""Writes, as COPY text rows for test/regex.sql, every picture of the shared
table (cases/values.tsv) with its expression from 'picmask regex --flavor posix'
and the values to try: the table's values of that picture and short values
over letters the pictures tell apart, and pictures near PostgreSQL's limits
with values of their own. PostgreSQL's ~ must then say what picmask_check
says of each, and the pictures past its limits must be refused. Rows of a UTF8 database: values that are not UTF-8,
or hold a NUL, are left out. The counts go to standard error.

    regex_cases.py PICMASK
"""
import itertools
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cases"))
import answer  # noqa: E402
from cases import copy_field  # noqa: E402

# Near PostgreSQL's limits (counts of at most 255, about 42,000 positions
# once counts are expanded, a third of that optional): exported, with
# values to run, and refused, with the reason.
NEAR_LIMITS = [
    ("*42500#", ["5" * 42500, "5" * 42499]),
    ("*14000[#]", ["5" * 14000, "5" * 14001, ""]),
    ("*21000{#-}", ["5-" * 21000, "5-" * 20999 + "5"]),
    ("*600#", ["5" * 600, "5" * 601]),
    # Choices and optional groups cost it more than their positions.
    ("*6000{{a,bc}-}", ["a-" * 6000, "bc-" * 6000, "a-" * 5999 + "b-"]),
    ("*6000{#[-#]}", ["5-5" * 6000, "5" * 6000, "5-5" * 5999 + "-"]),
]
PAST_LIMITS = ["*43000#", "*14500[#]", "*30000{#-}", "*8500{{a,bc}-}", "*10625{#[-#]}"]
TOO_COMPLEX = "no expression for this picture: PostgreSQL would find it too complex"

LETTERS = ["1", "a", "Q", "-", "(", " ", "x", "\r", "\u00e9", "\u20ac"]


def short_values():
    for length in range(4):
        for letters in itertools.product(LETTERS, repeat=length):
            yield "".join(letters).encode("utf-8")


def main():
    picmask = sys.argv[1]
    values = {}
    for case in answer.read_table():
        values.setdefault(case["picture_bytes"], []).append(case["value_bytes"])
    exported = refused = rows = 0
    for picture in PAST_LIMITS:
        done = subprocess.run([picmask, "regex", "--flavor", "posix", "--", picture], capture_output=True, text=True)
        if done.returncode != 2 or TOO_COMPLEX not in done.stderr:
            sys.exit(f"regex_cases.py: {picture} is past PostgreSQL's limits, and picmask regex said {done.stderr!r}")
    for picture, near_values in NEAR_LIMITS:
        values[picture.encode()] = [value.encode() for value in near_values]
    for picture, table_values in values.items():
        if b"\0" in picture:
            continue
        done = subprocess.run([picmask, "regex", "--flavor", "posix", "--", picture], capture_output=True)
        if done.returncode != 0:
            refused += 1
            print(f"regex_cases.py: not exported: {picture!r}: {done.stderr.decode().strip()}", file=sys.stderr)
            continue
        exported += 1
        expression = done.stdout.rstrip(b"\n")
        for value in itertools.chain(table_values, short_values()):
            if b"\0" in value:
                continue
            try:
                value.decode("utf-8")
            except UnicodeDecodeError:
                continue
            print("\t".join([copy_field(picture), copy_field(expression), copy_field(value)]))
            rows += 1
    print(f"regex_cases.py: {exported} pictures exported, {refused} refused, {rows} values", file=sys.stderr)


if __name__ == "__main__":
    main()
