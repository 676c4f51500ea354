"""The pandas accessor: statuses and booleans by the compiled checker, with
the index, the name and missing values kept."""
import numpy as np
import pandas as pd

import picmask

PHONE = "(###) ###-####"


def test_check_gives_categorical_statuses_and_keeps_missing_values():
    series = pd.Series(["(555) 123-4567", "555", None, np.nan, pd.NA, "(555) 1x"],
                       index=list("abcdef"), name="phone", dtype=object)
    statuses = series.picmask.check(PHONE)
    assert list(statuses.index) == list("abcdef") and statuses.name == "phone"
    assert list(statuses.cat.categories) == ["complete", "incomplete", "refused"]
    assert statuses.tolist()[:2] == ["complete", "refused"] and statuses.tolist()[5] == "refused"
    assert statuses.isna().tolist() == [False, False, True, True, True, False]


def test_valid_gives_nullable_booleans():
    series = pd.Series(["(555) 123-4567", "555", None], dtype="string")
    valid = series.picmask.valid(picmask.Picture(PHONE))
    assert str(valid.dtype) == "boolean"
    assert valid.tolist() == [True, False, pd.NA]


def test_format_and_a_data_frame_column():
    frame = pd.DataFrame({"phone": ["5551234567", "813.448.4801", "12", None]})
    assert frame["phone"].picmask.format(PHONE).tolist() == ["(555) 123-4567", "(813) 448-4801", None, None]
    # Raw values are refused as they stand; formatted, they check complete.
    assert frame["phone"].picmask.check(PHONE).value_counts().to_dict() == {"complete": 0, "incomplete": 0, "refused": 3}
    formatted = frame["phone"].picmask.format(PHONE)
    assert formatted.picmask.valid(PHONE).tolist() == [True, True, pd.NA, pd.NA]


def test_check_many_takes_a_series_as_its_values():
    # A Series of objects is read from its own array; a string Series and a
    # sliced one answer alike; missing values stay missing.
    values = ["(555) 123-4567", "555", None, np.nan, pd.NA, "(555) 1x"]
    expected = ["complete", "refused", None, None, None, "refused"]
    picture = picmask.Picture(PHONE)
    assert picture.check_many(pd.Series(values, dtype=object)) == expected
    assert picture.check_many(pd.Series(values, dtype="string")) == expected
    assert picture.check_many(pd.Series(values * 2, dtype=object)[::2]) == (expected * 2)[::2]


def test_canonical_passes_only_values_stored_as_typing_stores_them():
    days = pd.Series(["Mon", "mon", "MON", None], dtype=object)
    assert days.picmask.check("{Mon,Tue}").tolist() == ["complete"] * 3 + [np.nan]
    assert days.picmask.check("{Mon,Tue}", canonical=True).tolist() == ["complete", "refused", "refused", np.nan]
    assert days.picmask.valid("{Mon,Tue}", canonical=True).tolist() == [True, False, False, pd.NA]
    # What format stores is canonical.
    assert days.picmask.format("{Mon,Tue}").picmask.valid("{Mon,Tue}", canonical=True).tolist() == [True] * 3 + [pd.NA]
