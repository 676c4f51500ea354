"""Validating many CSV files on a Dask cluster, a column to a picture, with
the answers 'picmask check --csv' gives on the same files.

    from distributed import Client
    import picmask.dask_csv

    client = Client("tcp://scheduler:8786")
    found = picmask.dask_csv.validate("exports/*.csv",
                                      {"phone": "(###) ###-####", "zip": "#####[-####]"})
    print(found.summary)    # a row a column: complete, incomplete, refused
    print(found.failing)    # path, line, column, value, status, position, reason
    print(found.malformed)  # path, line, message: records that cannot be read as the others
    print(found.errors)     # path, message: files that could not be read at all

Each file is one task, read and checked in the module with the command's own
reader and checkers, without the GIL: the same records, line numbers,
counts, findings and malformed-record reports as 'picmask check --csv', an
empty field a value as any other. With failing=False only the counts come
back from the workers (the findings of millions of rows are then neither
made nor sent). A file that cannot be read (no
such column, no such file) is reported in errors and the others go on. The
pictures travel to the workers pickled by their source; each worker
compiles its own. The functions run on the workers live here, so a worker
imports picmask (and with pandas, registers the Series.picmask accessor)
before it runs them. A function of your own that uses the accessor on a
worker must import picmask itself, as only an import registers it; or call
register_accessor(client) once, which imports picmask on every worker,
those that join later too.
"""
import collections
import glob
import os

import pandas as pd

from . import Picture, STATUSES
from ._picmask import _check_columns

Validation = collections.namedtuple("Validation", "summary failing malformed errors processes")
Validation.__doc__ = """summary: a row a column (complete, incomplete, refused), over every file read;
failing: a row a value not complete (path, line of its record, column, value,
status, position in bytes from 0, reason); malformed: path, line, message;
errors: path, message for each file not read to its end; processes: the process
ids that did the work."""

FAILING_COLUMNS = ["path", "line", "column", "value", "status", "position", "reason"]


def _shown(value):
    """A value as text: UTF-8, with any other byte written as an escape."""
    return value.decode("utf-8", "backslashreplace")


def validate_file(path, pictures, delimiter=",", header=True, failing=True):
    """One file's answers, as a dict of plain lists (cheap to send back)."""
    names = list(pictures)
    answer = {"path": path, "counts": {name: [0] * len(STATUSES) for name in names}, "failing": [],
              "malformed": [], "error": None, "pid": os.getpid()}
    try:
        counts, found, malformed = _check_columns(path, names, [pictures[name] for name in names], delimiter, header,
                                                  False, failing)
    except (OSError, ValueError) as error:
        answer["error"] = str(error)
        return answer
    answer["counts"] = {name: list(counted) for name, counted in zip(names, counts)}
    answer["failing"] = [(path, line, names[column], _shown(value), status, position, reason)
                         for line, column, value, status, position, reason in found]
    answer["malformed"] = malformed
    return answer


def _frames(answers, pictures):
    summary = pd.DataFrame([[0] * len(STATUSES) for _ in pictures], index=pd.Index(list(pictures), name="column"),
                           columns=list(STATUSES))
    failing, malformed, errors = [], [], []
    for answer in answers:
        for name, counts in answer["counts"].items():
            summary.loc[name] += counts
        failing += answer["failing"]
        malformed += [(answer["path"], line, message) for line, message in answer["malformed"]]
        if answer["error"] is not None:
            errors.append((answer["path"], answer["error"]))
    failing = pd.DataFrame(failing, columns=FAILING_COLUMNS).sort_values(["path", "line", "column"], kind="stable")
    malformed = pd.DataFrame(malformed, columns=["path", "line", "message"])
    errors = pd.DataFrame(errors, columns=["path", "message"])
    return summary, failing.reset_index(drop=True), malformed, errors


def validate(pattern, columns, *, delimiter=",", header=True, failing=True):
    """Validates the CSV files that match pattern (a glob, or a list of paths)
    on the current Dask client (or dask's own scheduler without one), a file a
    task. columns maps a column's name (or field number from 1) to a picture:
    a source or a picmask.Picture. failing=False: the counts alone."""
    import dask

    pictures = {name: picture if isinstance(picture, Picture) else Picture(picture)
                for name, picture in columns.items()}
    paths = sorted(glob.glob(pattern)) if isinstance(pattern, (str, os.PathLike)) else list(pattern)
    tasks = [dask.delayed(validate_file, pure=True)(path, pictures, delimiter, header, failing) for path in paths]
    answers = dask.compute(*tasks)
    summary, failing, malformed, errors = _frames(answers, pictures)
    return Validation(summary, failing, malformed, errors, {answer["pid"] for answer in answers})


class _ImportPicmask:
    """A worker plugin that imports picmask where the work runs."""

    name = "picmask-accessor"

    def setup(self, worker):
        import picmask  # noqa: F401  (registers Series.picmask with pandas)


def register_accessor(client):
    """Imports picmask on every worker of client, those that join later too,
    so that functions run there may use Series.picmask without importing it."""
    client.register_worker_plugin(_ImportPicmask(), name=_ImportPicmask.name)
