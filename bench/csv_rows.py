#!/usr/bin/env python3
"""Writes a contacts export for the CSV benchmark: ROWS records of id, name,
phone, zip, joined and note, CRLF line ends, with quoted commas, doubled
quotes and quoted line ends, and one value in ten or twenty not complete.
    csv_rows.py ROWS > contacts.csv"""
import random
import sys

NAMES = ["Al", '"Bo, Jr."', "Cy", '"Di ""D"""', "Ed"]
PHONES = ["(555) 123-4567", "(212) 555-0199"], ["555-1234", "(555) 12"]
ZIPS = ["12345", "12345-6789"], ["1234", "ABCDE"]
DATES = ["2026-01-02", "1999-12-31"], ["2026-1-2"]
NOTES = ["", "ok", '"call, later"', '"two\nlines"']


def main():
    rows = int(sys.argv[1])
    rng = random.Random(28)
    pick = lambda good_bad, bad: rng.choice(good_bad[1] if rng.random() < bad else good_bad[0])
    out = sys.stdout
    out.write("id,name,phone,zip,joined,note\r\n")
    chunk = []
    for index in range(rows):
        chunk.append(f"{index},{rng.choice(NAMES)},{pick(PHONES, 0.1)},{pick(ZIPS, 0.1)},"
                     f"{pick(DATES, 0.05)},{rng.choice(NOTES)}\r\n")
        if len(chunk) == 100000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))


if __name__ == "__main__":
    main()
