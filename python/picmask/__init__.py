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
# STATUSES: the statuses of a value, in the order of their codes.
from ._picmask import STATUSES, Change, Field, LintWarning, Picture, PictureError, Result, lint

__all__ = ["Change", "Field", "LintWarning", "Picture", "PictureError", "Result", "lint", "STATUSES"]

try:
    import pandas as _pandas_itself  # noqa: F401
except ImportError:
    pass
else:
    from . import _pandas  # registers Series.picmask
