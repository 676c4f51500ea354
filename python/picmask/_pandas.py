"""The pandas accessor: Series.picmask.check, .valid and .format."""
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
    """``series.picmask.check(picture)``, ``.valid(picture)``, ``.format(picture)``;
    picture is a source string or a picmask.Picture."""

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

    def valid(self, picture, canonical=False):
        """A boolean Series: True where the value is complete (canonical: and
        exactly what typing it stores); missing stays <NA>."""
        codes = self._codes(picture, canonical)
        values = pd.arrays.BooleanArray(codes == 0, codes < 0)
        return pd.Series(values, index=self._series.index, name=self._series.name)

    def format(self, picture, strict=False):
        """The values typed into the picture; missing, and values that do
        not come out complete, are None."""
        compiled = _picture(picture)
        out = []
        for value in self._series.to_numpy(dtype=object, na_value=None):
            if value is None:
                out.append(None)
                continue
            result = compiled.format(value, strict=strict)
            out.append(result.text if result.status == "complete" else None)
        return pd.Series(out, index=self._series.index, name=self._series.name, dtype=object)
