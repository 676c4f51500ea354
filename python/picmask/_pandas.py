"""The pandas accessor: Series.picmask.check, .valid, .report and .format."""
import functools

import numpy as np
import pandas as pd

from ._picmask import STATUSES, Picture

_STATUS_TYPE = pd.CategoricalDtype(STATUSES)


@functools.lru_cache(maxsize=256)
def _compiled(source):
    return Picture(source)


def _picture(picture):
    return picture if isinstance(picture, Picture) else _compiled(picture)


@pd.api.extensions.register_series_accessor("picmask")
class PicmaskAccessor:
    """``series.picmask.check(picture)``, ``.valid(picture)``, ``.report(picture)``,
    ``.format(picture)``; picture is a source string or a picmask.Picture."""

    def __init__(self, series):
        self._series = series

    def _codes(self, picture, canonical):
        # The values as objects, read in place when they are (NaN and pd.NA
        # are missing to the checker).
        values = self._series.to_numpy(dtype=object)
        return np.frombuffer(_picture(picture)._check_codes(values, canonical), dtype=np.int8)

    def check(self, picture, canonical=False):
        """A categorical Series of 'complete', 'incomplete' and 'refused';
        missing values (None, NaN, pd.NA) stay missing. canonical: complete
        only where the value is exactly what typing it stores (for stored data)."""
        statuses = pd.Categorical.from_codes(self._codes(picture, canonical), dtype=_STATUS_TYPE)
        return pd.Series(statuses, index=self._series.index, name=self._series.name)

    def valid(self, picture, canonical=False, na=pd.NA):
        """A boolean Series: True where the value is complete (canonical: and
        exactly what typing it stores). Missing values are na: <NA> by
        default (a nullable boolean Series), or True or False as given, as
        Series.str.fullmatch takes it (a plain bool Series then)."""
        codes = self._codes(picture, canonical)
        if na is pd.NA or na is None:
            values = pd.arrays.BooleanArray(codes == 0, codes < 0)
            return pd.Series(values, index=self._series.index, name=self._series.name)
        values = np.where(codes < 0, bool(na), codes == 0)
        return pd.Series(values, index=self._series.index, name=self._series.name, dtype=bool)

    def report(self, picture, canonical=False):
        """A DataFrame with the Series' index: each value's status
        (categorical), position (where the check stopped, in characters of
        a str; nullable integers) and reason (<NA> when complete), as
        Picture.check gives them; a missing value is missing in every
        column."""
        values = self._series.to_numpy(dtype=object)
        codes, positions, reasons = _picture(picture)._answers(values, canonical)
        codes = np.frombuffer(codes, dtype=np.int8)
        return pd.DataFrame({
            "status": pd.Categorical.from_codes(codes, dtype=_STATUS_TYPE),
            "position": pd.array(positions, dtype="Int64"),
            "reason": pd.array(reasons, dtype="string"),
        }, index=self._series.index)

    def format(self, picture, strict=False):
        """The values typed into the picture, a string Series; missing
        values, and values that do not come out complete, are <NA>."""
        texts = _picture(picture).format_many(self._series.to_numpy(dtype=object), strict=strict)
        return pd.Series(pd.array(texts, dtype="string"), index=self._series.index, name=self._series.name)
