#!/usr/bin/env python3
"""Writes, as COPY text rows for test/regex.sql, every picture of the shared
table (cases/values.tsv) with its expression from 'picmask regex --flavor posix'
and the values to try: the table's values of that picture and short values
over letters the pictures tell apart. PostgreSQL's ~ must then say what
picmask_check says of each. Rows of a UTF8 database: values that are not UTF-8,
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
