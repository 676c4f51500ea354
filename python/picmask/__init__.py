"""picmask: check, format and type text against input-mask pictures.

    >>> import picmask
    >>> phone = picmask.Picture("(###) ###-####")
    >>> phone.check("555-1234").reason
    "expected '(', not '5'"
    >>> phone.format("813.448.4801").text
    '(813) 448-4801'
    >>> phone.check_many(["(555) 123-4567", "555", None])
    ['complete', 'incomplete', None]

With pandas installed, a Series has the accessor ``.picmask``:
``df["phone"].picmask.check("(###) ###-####")`` gives a Series of statuses and
``.picmask.valid(...)`` one of booleans; missing values stay missing.

Pictures pickle by their source, so they travel to worker processes.
"""
import collections as _collections

# STATUSES: the statuses of a value, in the order of their codes.
from ._picmask import STATUSES, Change, Field, LintWarning, Picture, PictureError, Result, _read_records, lint

__all__ = ["Change", "Field", "LintWarning", "Picture", "PictureError", "Records", "Result", "lint",
           "read_records", "STATUSES"]

Records = _collections.namedtuple("Records", "names records malformed")
Records.__doc__ = """A delimited file read as 'picmask check --csv' reads it. names: the header's
name of each column asked for (b"" without a header); records: (line, values) for
each record, line the record's first line and values the columns' fields as bytes;
malformed: (line, message) for each record that cannot be read as the others, in
the command's words."""


def read_records(source, columns, *, delimiter=",", header=True):
    """Reads a CSV or TSV file (a path, or the bytes of one) with the picmask
    command's own reader: the fields of the named columns (header names, or field
    numbers from 1 as str), every record with its line, the malformed ones apart.
    Raises ValueError with the command's words when a column is not there."""
    if isinstance(columns, (str, bytes)):
        raise TypeError("columns must be a list of names, not one " + type(columns).__name__)
    return Records(*_read_records(source, list(columns), delimiter, header))

try:
    import pandas as _pandas_itself  # noqa: F401
except ImportError:
    pass
else:
    from . import _pandas  # registers Series.picmask
