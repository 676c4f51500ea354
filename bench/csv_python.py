#!/usr/bin/env python3
"""The Python peer of the CSV benchmark: the csv module and re.fullmatch,
counting the complete values of each column as 'picmask check --csv --count'
does.
    csv_python.py FILE COLUMN=REGEX..."""
import csv
import re
import sys


def main():
    path, columns = sys.argv[1], [argument.split("=", 1) for argument in sys.argv[2:]]
    with open(path, newline="", encoding="utf-8") as text:
        reader = csv.reader(text)
        header = next(reader)
        checks = [(header.index(name), re.compile(regex).fullmatch) for name, regex in columns]
        counts = [0] * len(checks)
        for row in reader:
            for slot, (index, matches) in enumerate(checks):
                if matches(row[index]):
                    counts[slot] += 1
    for (name, _), count in zip(columns, counts):
        print(f"{name} {count}")


if __name__ == "__main__":
    main()
