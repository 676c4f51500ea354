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

Each file is one task, or a task for each blocksize bytes of a larger file
(64 MiB by default), read and checked in the module with the command's own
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
from ._picmask import _check_columns, _scan_range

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


def validate_file(path, pictures, delimiter=",", header=True, failing=True, byte_range=None):
    """One file's answers, as a dict of plain lists (cheap to send back);
    with byte_range (start, end, in_quotes, lines_before), those of the
    records that begin in [start, end), and where they begin and end."""
    names = list(pictures)
    answer = {"path": path, "counts": {name: [0] * len(STATUSES) for name in names}, "failing": [],
              "malformed": [], "error": None, "pid": os.getpid(), "range": None}
    try:
        checked = _check_columns(path, names, [pictures[name] for name in names], delimiter, header, False, failing,
                                 byte_range)
    except (OSError, ValueError) as error:
        answer["error"] = str(error)
        return answer
    counts, found, malformed = checked[:3]
    if byte_range is not None:
        answer["range"] = checked[3:]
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


def scan_range(path, start, end):
    """Whether [start, end) of a file holds an odd number of quotes, and its
    LFs; None when it cannot be read."""
    try:
        return _scan_range(path, start, end)
    except (OSError, ValueError):
        return None


def _ranges(path, blocksize):
    """The byte ranges of a file larger than blocksize; None for one task."""
    try:
        size = os.path.getsize(path)
    except OSError:
        return None
    if not blocksize or size <= blocksize:
        return None
    return [(start, min(start + blocksize, size)) for start in range(0, size, blocksize)]


def _joined(path, answers, size):
    """The answers of a file's ranges as one, or None when they do not join
    (a malformed quote made a range begin elsewhere than the one before it
    ended): the file is then read whole."""
    errors = [answer["error"] for answer in answers if answer["error"] is not None]
    if errors:
        return dict(answers[0], counts={name: [0] * len(STATUSES) for name in answers[0]["counts"]}, failing=[],
                    malformed=[], error=errors[0])
    for before, after in zip(answers, answers[1:]):
        if before["range"][1] != after["range"][0]:
            return None
    if answers[-1]["range"][1] != size:
        return None
    joined = dict(answers[0], failing=[], malformed=[], range=None)
    joined["counts"] = {name: [sum(counts) for counts in zip(*(answer["counts"][name] for answer in answers))]
                        for name in answers[0]["counts"]}
    for answer in answers:
        joined["failing"] += answer["failing"]
        joined["malformed"] += answer["malformed"]
    return joined


def validate(pattern, columns, *, delimiter=",", header=True, failing=True, blocksize=64 * 1024 * 1024):
    """Validates the CSV files that match pattern (a glob, or a list of paths)
    on the current Dask client (or dask's own scheduler without one), a file a
    task, or a task for each blocksize bytes of a larger one (None: a file a
    task whatever its size). columns maps a column's name (or field number
    from 1) to a picture: a source or a picmask.Picture. failing=False: the
    counts alone."""
    import dask

    pictures = {name: picture if isinstance(picture, Picture) else Picture(picture)
                for name, picture in columns.items()}
    paths = sorted(glob.glob(pattern)) if isinstance(pattern, (str, os.PathLike)) else list(pattern)
    ranges = {path: _ranges(path, blocksize) for path in paths}
    # Where each range begins: inside quotes or not, and after how many
    # lines; the ranges' own scans, run first, say (the last one is not needed).
    scans = {path: [dask.delayed(scan_range, pure=True)(path, start, end) for start, end in cuts[:-1]]
             for path, cuts in ranges.items() if cuts}
    if scans:
        scans = dask.compute(scans)[0]
    tasks, parts = [], {}
    for path in paths:
        cuts = ranges[path]
        if cuts is None or any(scan is None for scan in scans[path]):
            tasks.append(dask.delayed(validate_file, pure=True)(path, pictures, delimiter, header, failing))
            continue
        in_quotes, lines = False, 0
        parts[path] = (len(tasks), len(cuts), cuts[-1][1])
        for (start, end), scan in zip(cuts, scans[path] + [None]):
            tasks.append(dask.delayed(validate_file, pure=True)(path, pictures, delimiter, header, failing,
                                                                (start, end, in_quotes, lines)))
            if scan is not None:
                in_quotes, lines = in_quotes != scan[0], lines + scan[1]
    answers = list(dask.compute(*tasks))
    processes = {answer["pid"] for answer in answers}
    whole = []
    for path, (first, count, size) in parts.items():
        joined = _joined(path, answers[first:first + count], size)
        answers[first:first + count] = [joined] + [None] * (count - 1)
        if joined is None:
            whole.append(dask.delayed(validate_file, pure=True)(path, pictures, delimiter, header, failing))
    answers = [answer for answer in answers if answer is not None] + list(dask.compute(*whole))
    processes |= {answer["pid"] for answer in answers}
    summary, failing, malformed, errors = _frames(answers, pictures)
    return Validation(summary, failing, malformed, errors, processes)


class _ImportPicmask:
    """A worker plugin that imports picmask where the work runs."""

    name = "picmask-accessor"

    def setup(self, worker):
        import picmask  # noqa: F401  (registers Series.picmask with pandas)


def register_accessor(client):
    """Imports picmask on every worker of client, those that join later too,
    so that functions run there may use Series.picmask without importing it."""
    client.register_worker_plugin(_ImportPicmask(), name=_ImportPicmask.name)
