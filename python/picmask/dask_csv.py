"""Validating many CSV files on a Dask cluster, a column to a picture.

    from distributed import Client
    import picmask.dask_csv

    client = Client("tcp://scheduler:8786")
    summary, failing, _ = picmask.dask_csv.validate("exports/*.csv",
                                                 {"phone": "(###) ###-####", "zip": "#####[-####]"})
    print(summary)   # a row a column: complete, incomplete, refused
    print(failing)   # path, row (from 1, after the header), column, value, status

Every field is read as the text it is (an empty field is a value, as for
'picmask check --csv'). The pictures travel to the workers pickled by their
source; each worker compiles its own. The functions run on the workers
live here, so that a worker imports them as it imports picmask. Each file is
one task (its rows are numbered in it).
"""
import collections
import os

import dask.dataframe as dd
import pandas as pd

from ._picmask import STATUSES, Picture


Validation = collections.namedtuple("Validation", "summary failing processes")
Validation.__doc__ = """summary: a row a column (complete, incomplete, refused); failing: a row a
value not complete (path, row from 1 after the header, column, value,
status); processes: the process ids that did the work."""


def summarise(frame, pictures):
    """A file's counts: a row for each column."""
    rows = []
    for name, picture in pictures.items():
        counts = frame[name].picmask.check(picture).value_counts()
        rows.append({"column": name, **{status: int(counts.get(status, 0)) for status in STATUSES},
                     "pid": os.getpid()})
    return pd.DataFrame(rows, columns=["column", *STATUSES, "pid"])


def failing_rows(frame, pictures):
    """A file's values that are not complete, a row each."""
    rows = pd.Series(range(1, len(frame) + 1), index=frame.index)
    found = [pd.DataFrame(columns=["path", "row", "column", "value", "status"])]
    for name, picture in pictures.items():
        statuses = frame[name].picmask.check(picture)
        bad = statuses != "complete"
        found.append(pd.DataFrame({"path": frame["path"][bad].astype(str), "row": rows[bad], "column": name,
                                   "value": frame[name][bad], "status": statuses[bad].astype(str)}))
    return pd.concat(found, ignore_index=True)


def validate(pattern, columns, **read_csv):
    """Validates the CSV files that match pattern on the current Dask client
    (or dask's own scheduler without one), a file a task. columns maps a
    column's name to a picture (a source or a picmask.Picture)."""
    pictures = {name: picture if isinstance(picture, Picture) else Picture(picture)
                for name, picture in columns.items()}
    frame = dd.read_csv(pattern, dtype=str, keep_default_na=False, na_filter=False,
                        include_path_column=True, blocksize=None, **read_csv)
    counts = frame.map_partitions(summarise, pictures,
                                  meta={"column": str, **{status: int for status in STATUSES}, "pid": int})
    failures = frame.map_partitions(failing_rows, pictures, meta={"path": str, "row": int, "column": str,
                                                                  "value": str, "status": str})
    counts, failures = dd.compute(counts, failures)
    summary = counts.groupby("column", sort=False)[list(STATUSES)].sum()
    failing = failures.sort_values(["path", "row", "column"]).reset_index(drop=True)
    return Validation(summary, failing, set(counts["pid"]))
