#!/usr/bin/env python3
"""Writes the shared table of cases (cases/values.tsv) as COPY text rows for
test/cases.sql: line, picture, value and the picmask command's answers, '-' as
NULL. A PostgreSQL text cannot hold a NUL byte, so the cases whose picture
or value holds one are left out, and counted on standard error."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cases"))
import answer  # noqa: E402


def copy_field(data):
    """Bytes as one COPY text field: a backslash doubled, other bytes outside
    printable ASCII as \\xNN."""
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def answer_field(text):
    return "\\N" if text == "-" else copy_field(text.encode("utf-8"))


def main():
    skipped = 0
    for case in answer.read_table():
        if b"\0" in case["picture_bytes"] or b"\0" in case["value_bytes"]:
            skipped += 1
            continue
        fields = [str(case["line"]), copy_field(case["picture_bytes"]), copy_field(case["value_bytes"]),
                  case["check"], case["check_column"], answer_field(case["check_reason"])]
        for mode in ("format", "strict"):
            text = "\\N" if case[mode] == "refused" else copy_field(answer.unescape(case[mode + "_text"]))
            fields += [case[mode], text, case[mode + "_column"], answer_field(case[mode + "_reason"])]
        fields += [case["canonical"], case["canonical_column"], answer_field(case["canonical_reason"])]
        print("\t".join(fields))
    print(f"cases.py: {skipped} case(s) with a NUL byte left out", file=sys.stderr)


if __name__ == "__main__":
    main()
