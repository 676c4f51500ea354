#!/usr/bin/env python3
"""The CSV splitter against other readers: the csv-spectrum files and their
expected parse, and Python's csv module on generated files full of quotes,
delimiters and line ends."""
import csv
import glob
import io
import json
import os
import random
import subprocess
import sys
import unittest

DUMP = None      # picmask_delimited_dump: the splitter's records as JSON lines
SPECTRUM = None  # the csv-spectrum package


# Where the expected parse of csv-spectrum 2.0.0 is itself wrong: its
# location_coordinates.json is one object, not a list, and gives a phone
# number the CSV file does not hold.
ERRATA = {
    "location_coordinates": lambda expected: [dict(expected, **{"Contact Phone Number": "2095257564"})],
}


def split(data, delimiter=","):
    done = subprocess.run([DUMP, delimiter], input=data, capture_output=True, timeout=60, check=True)
    return [json.loads(line) for line in done.stdout.decode().splitlines()]


def python_reads(data, delimiter=","):
    return list(csv.reader(io.StringIO(data.decode(), newline=""), delimiter=delimiter))


class Spectrum(unittest.TestCase):
    def test_every_file_gives_its_expected_records(self):
        files = sorted(glob.glob(os.path.join(SPECTRUM, "csvs", "*.csv")))
        if not files:
            self.fail(f"no csv-spectrum files in {SPECTRUM}: ./setup.sh csv installs them")
        for path in files:
            name = os.path.splitext(os.path.basename(path))[0]
            with self.subTest(name=name):
                with open(path, "rb") as text:
                    data = text.read()
                with open(os.path.join(SPECTRUM, "json", name + ".json"), encoding="utf-8") as text:
                    expected = json.load(text)
                expected = ERRATA.get(name, lambda same: same)(expected)
                header, *rows = split(data)
                self.assertEqual([dict(zip(header, row)) for row in rows], expected)
                self.assertEqual([header, *rows], python_reads(data))


ALPHABET = ["a", "b", "7", " ", ",", ";", "\t", '"', '""', "\n", "\r\n", "\r", "é", "€", ""]


def random_field(rng):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randrange(0, 6)))


class Generated(unittest.TestCase):
    def test_python_writes_what_the_splitter_reads(self):
        rng = random.Random(2026)
        for round in range(300):
            delimiter = rng.choice([",", "\t", ";"])
            quoting = rng.choice([csv.QUOTE_MINIMAL, csv.QUOTE_ALL])
            terminator = rng.choice(["\n", "\r\n"])
            width = rng.randrange(1, 5)
            rows = [[random_field(rng) for _ in range(width)] for _ in range(rng.randrange(1, 12))]
            if quoting == csv.QUOTE_MINIMAL and terminator == "\n":
                # Python then writes a CR unquoted, and reads it as a line
                # end; a lone CR outside quotes is a character here, as it
                # is in a line of values.
                rows = [[field.replace("\r", "") for field in row] for row in rows]
            out = io.StringIO(newline="")
            csv.writer(out, delimiter=delimiter, quoting=quoting, lineterminator=terminator).writerows(rows)
            data = out.getvalue().encode()
            if rng.random() < 0.3:
                data = data[:-len(terminator)]  # a last record without its line end
            with self.subTest(round=round, data=data):
                self.assertEqual(split(data, delimiter), python_reads(data, delimiter))
                self.assertEqual(python_reads(data, delimiter), rows)


if __name__ == "__main__":
    DUMP, SPECTRUM = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=1)
