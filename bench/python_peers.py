#!/usr/bin/env python3
"""picmask for Python against pandas' Series.str.fullmatch and a Python loop
over re.fullmatch, on VALUES distinct phone numbers (default 1,000,000),
about half of them complete, in one run; the median of five runs each, and
every way must count the same complete values.
    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_peers.py"""
import os
import random
import re
import statistics
import sys
import time

import pandas as pd

import picmask

PICTURE = "(###) ###-####"
REGEX = r"\([0-9]{3}\) [0-9]{3}-[0-9]{4}"


def values(count):
    rng = random.Random(2026)
    out = []
    for _ in range(count):
        digits = "%010d" % rng.randrange(10**10)
        shape = rng.random()
        if shape < 0.5:
            out.append(f"({digits[:3]}) {digits[3:6]}-{digits[6:]}")        # complete
        elif shape < 0.75:
            out.append(f"{digits[:3]}-{digits[3:6]}-{digits[6:]}")          # refused at once
        else:
            out.append(f"({digits[:3]}) {digits[3:6]}-{digits[6:rng.randrange(6, 10)]}")  # too short
    return out


def median_seconds(run, repeat=5):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        answer = run()
        times.append(time.perf_counter() - start)
    return statistics.median(times), answer


def main():
    count = int(os.environ.get("VALUES", "1000000"))
    data = values(count)
    series = pd.Series(data, dtype=object)
    picture = picmask.Picture(PICTURE)
    compiled = re.compile(REGEX)
    ways = [
        ("picmask Picture.check_many", lambda: picture.check_many(data).count("complete")),
        ("picmask check_many of the Series", lambda: picture.check_many(series).count("complete")),
        ("picmask Series.picmask.valid", lambda: int(series.picmask.valid(picture).sum())),
        ("picmask Series.picmask.check", lambda: int((series.picmask.check(picture) == "complete").sum())),
        ("pandas Series.str.fullmatch", lambda: int(series.str.fullmatch(REGEX).sum())),
        ("Python loop over re.fullmatch", lambda: sum(compiled.fullmatch(value) is not None for value in data)),
    ]
    results = [(name, *median_seconds(run)) for name, run in ways]
    counts = {answer for _, _, answer in results}
    if len(counts) != 1:
        sys.exit(f"python_peers.py: the complete counts disagree: {results}")
    baseline = dict((name, seconds) for name, seconds, _ in results)["pandas Series.str.fullmatch"]
    print(f"Python ({sys.executable}, Python {sys.version.split()[0]}, pandas {pd.__version__}): "
          f"{count} distinct phone numbers, {counts.pop()} complete")
    print(f"| {'way':<32} | {'ns per value':>12} | {'str.fullmatch / it':>18} |")
    print(f"|{'-' * 34}|{'-' * 14}|{'-' * 20}|")
    for name, seconds, _ in results:
        print(f"| {name:<32} | {seconds / count * 1e9:12.1f} | {baseline / seconds:18.1f} |")


if __name__ == "__main__":
    main()
