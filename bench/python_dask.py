#!/usr/bin/env python3
"""picmask.dask_csv on a local Dask cluster of 1, 2 and 4 worker processes
(one thread each) against 'picmask check --csv --count' alone on one thread,
in one run: FILES CSV files (default 24) of ROWS records each (default
680,000, 16.3 million records in all; three checked columns), counts only (the best of three runs) and
with the failing rows sent back (one run; a third of the values fail); then
one file of FILES * ROWS records, cut in byte ranges of 16 MiB, a task each
(counts only). Every way must give the command's counts.
    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_dask.py BUILD/tools/picmask"""
import os
import random
import subprocess
import sys
import tempfile
import time

import distributed

import picmask.dask_csv

COLUMNS = {"phone": "(###) ###-####", "zip": "#####[-####]", "joined": "####-##-##"}


def write_files(folder, files, rows):
    rng = random.Random(38)
    choices = {"phone": ["(555) 123-4567", "(212) 555-0199", "555-1234"], "zip": ["12345", "12345-6789", "1234"],
               "joined": ["2026-01-02", "1999-12-31", "2026-1-2"]}
    lines = ["%d,%s,%s,%s\n" % (index, rng.choice(choices["phone"]), rng.choice(choices["zip"]),
                                 rng.choice(choices["joined"])) for index in range(rows)]
    paths = []
    for number in range(files):
        path = os.path.join(folder, f"export-{number:02}.csv")
        with open(path, "w") as out:
            out.write("id,phone,zip,joined\n")
            out.writelines(lines)
        paths.append(path)
    return paths


def best(run, repeat=3):
    times, answer = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        answer = run()
        times.append(time.perf_counter() - start)
    return min(times), answer


def main():
    command = sys.argv[1]
    files = int(os.environ.get("FILES", "24"))
    rows = int(os.environ.get("ROWS", "680000"))
    with tempfile.TemporaryDirectory() as folder:
        paths = write_files(folder, files, rows)
        records = files * rows
        args = [command, "check", "--csv", "--count", *[o for n, p in COLUMNS.items() for o in ("-f", f"{n}={p}")]]
        seconds, output = best(lambda: subprocess.run([*args, *paths], capture_output=True, text=True).stdout)
        expected = {line.split(": ")[0]: [int(part.split()[0]) for part in line.split(": ")[1].split(", ")]
                    for line in output.splitlines() if ": " in line}
        results = [("picmask check --csv --count, one thread", seconds)]
        for workers in (1, 2, 4):
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                          dashboard_address=None) as cluster, distributed.Client(cluster):
                for failing in (False, True):
                    seconds, found = best(lambda: picmask.dask_csv.validate(paths, COLUMNS, failing=failing),
                                          repeat=1 if failing else 3)
                    got = {name: found.summary.loc[name].tolist() for name in COLUMNS}
                    if got != expected:
                        sys.exit(f"python_dask.py: {workers} workers counted {got}, the command {expected}")
                    results.append((f"dask, {workers} worker{'s' if workers > 1 else ''}"
                                    f"{', with failing rows' if failing else ', counts'}", seconds))
        # The same records in one file: its byte ranges are the tasks.
        large = [os.path.join(folder, "large.csv")]
        with open(large[0], "wb") as out:
            for number, path in enumerate(paths):
                with open(path, "rb") as part:
                    if number > 0:
                        part.readline()  # the header, once
                    out.write(part.read())
                os.remove(path)
        for workers in (1, 4):
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                          dashboard_address=None) as cluster, distributed.Client(cluster):
                seconds, found = best(lambda: picmask.dask_csv.validate(large, COLUMNS, failing=False,
                                                                        blocksize=16 * 1024 * 1024))
                got = {name: found.summary.loc[name].tolist() for name in COLUMNS}
                if got != expected:
                    sys.exit(f"python_dask.py: {workers} workers counted {got} in one file, the command {expected}")
                results.append((f"dask, {workers} worker{'s' if workers > 1 else ''}, one file in ranges", seconds))
    print(f"Dask ({distributed.__version__}): {files} files of {rows} records, three checked columns")
    one = dict(results)["dask, 1 worker, counts"]
    print(f"| {'way':<44} | {'seconds':>7} | {'records/s':>11} | {'1 worker / it':>13} |")
    print(f"|{'-' * 46}|{'-' * 9}|{'-' * 13}|{'-' * 15}|")
    for name, seconds in results:
        print(f"| {name:<44} | {seconds:7.2f} | {records / seconds:11.0f} | {one / seconds:13.2f} |")


if __name__ == "__main__":
    main()
