#!/usr/bin/env python3
"""The shared table of (picture, value) cases and the native picmask command's answers.

Every door of picmask (the C++ API, the picmask command, WebAssembly, Qt, PostgreSQL)
answers the cases in values.tsv and must give the answers written there.
The answers come from the picmask command itself:

    answer.py --picmask build/tools/picmask --update   # rewrite the answer columns
    answer.py --picmask build/tools/picmask            # fail when an answer differs

values.tsv: a header line, then one case a line, tab-separated:
  picture  value  check  check_column  check_reason  format  format_text  format_column  format_reason
  strict  strict_text  strict_column  strict_reason  canonical  canonical_column  canonical_reason
Pictures and values are written with the escapes \\\\ \\t \\xNN (so any byte fits).
check / format: complete, incomplete or refused. Columns count bytes from 1.
format_* is `picmask format` (forgiving: separators with no place are left out);
strict_* is `picmask format --strict` (the tester's typing); canonical_* is
`picmask check --canonical` (complete, and exactly what typing it stores).
A reason is what picmask prints after FILE:LINE:COLUMN: ("expected a digit, not 'x'",
"incomplete, expected a digit"); '-' when there is none. format_text is the
formatted text ('-' when refused: the command does not print it).
Values hold no line end: the command reads one value a line.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "values.tsv")
FIELDS = ["picture", "value", "check", "check_column", "check_reason",
          "format", "format_text", "format_column", "format_reason",
          "strict", "strict_text", "strict_column", "strict_reason",
          "canonical", "canonical_column", "canonical_reason"]


def unescape(text):
    out = bytearray()
    i = 0
    raw = text.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c == 0x5C and i + 1 < len(raw):
            n = raw[i + 1]
            if n == ord("x"):
                out.append(int(raw[i + 2:i + 4], 16))
                i += 4
                continue
            out.append({ord("t"): 9, ord("\\"): 0x5C}[n])
            i += 2
            continue
        out.append(c)
        i += 1
    return bytes(out)


def escape(data):
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif b == 9:
            out.append("\\t")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def read_table(path=TABLE):
    """The cases as dicts of text fields; picture and value also as bytes."""
    cases = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if number == 1 or not line:
                continue
            fields = line.split("\t")
            if len(fields) == 2:
                fields += ["?"] * (len(FIELDS) - 2)
            if len(fields) != len(FIELDS):
                raise SystemExit(f"{path}:{number}: expected {len(FIELDS)} fields, got {len(fields)}")
            case = dict(zip(FIELDS, fields))
            case["line"] = number
            case["picture_bytes"] = unescape(case["picture"])
            case["value_bytes"] = unescape(case["value"])
            cases.append(case)
    return cases


def split_report(report):
    """'<stdin>:1:COL: reason' -> (COL, reason)."""
    _, _, col, reason = report.split(":", 3)
    return col, reason.strip()


def format_answer(picmask, env, options, picture, value):
    fmt = subprocess.run([picmask, "format", *options, "--", os.fsdecode(picture)], input=value + b"\n",
                         capture_output=True, env=env, timeout=60)
    text = fmt.stdout[:-1] if fmt.stdout.endswith(b"\n") else fmt.stdout
    if fmt.returncode == 0:
        return ("complete", escape(text), str(len(value) + 1), "-")
    col, reason = split_report(fmt.stderr.decode("utf-8", "backslashreplace").splitlines()[0])
    if reason.startswith("incomplete,"):
        return ("incomplete", escape(text), col, reason)
    return ("refused", "-", col, reason)


def check_answer(picmask, env, options, picture, value):
    check = subprocess.run([picmask, "check", *options, "--", os.fsdecode(picture)], input=value + b"\n",
                           capture_output=True, env=env, timeout=60)
    if check.returncode == 0:
        return ("complete", str(len(value) + 1), "-")
    col, reason = split_report(check.stdout.decode("utf-8", "backslashreplace").splitlines()[0])
    return ("incomplete" if reason.startswith("incomplete,") else "refused", col, reason)


def answer(picmask, picture, value):
    """The command's answers for one case, as the table's text fields."""
    env = dict(os.environ, LC_ALL="C")
    c = check_answer(picmask, env, [], picture, value)
    f = format_answer(picmask, env, [], picture, value)
    strict = format_answer(picmask, env, ["--strict"], picture, value)
    canonical = check_answer(picmask, env, ["--canonical"], picture, value)
    return list(c) + list(f) + list(strict) + list(canonical)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--picmask", required=True, help="the picmask command to ask")
    parser.add_argument("--update", action="store_true", help="rewrite the answer columns")
    args = parser.parse_args()
    cases = read_table()
    wrong = 0
    answers = {}
    for case in cases:
        got = answer(args.picmask, case["picture_bytes"], case["value_bytes"])
        answers[case["line"]] = got
        want = [case[f] for f in FIELDS[2:]]
        if got != want and not args.update:
            wrong += 1
            print(f"values.tsv:{case['line']}: {case['picture']!r} {case['value']!r}\n"
                  f"  table:   {want}\n  command: {got}")
    if args.update:
        with open(TABLE, encoding="utf-8") as table:
            lines = table.read().split("\n")
        for number, got in answers.items():
            fields = lines[number - 1].split("\t")
            lines[number - 1] = "\t".join(fields[:2] + got)
        with open(TABLE, "w", encoding="utf-8") as table:
            table.write("\n".join(lines))
        print(f"{len(answers)} cases answered")
        return 0
    print(f"{len(cases) - wrong} of {len(cases)} cases answered as the table says")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
