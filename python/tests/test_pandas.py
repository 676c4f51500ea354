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
    formatted = frame["phone"].picmask.format(PHONE)
    assert str(formatted.dtype) == "string"
    assert formatted.tolist() == ["(555) 123-4567", "(813) 448-4801", pd.NA, pd.NA]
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


def test_valid_takes_na_as_str_fullmatch_does():
    series = pd.Series(["(555) 123-4567", "555", None, np.nan], dtype=object)
    for na in (False, True):
        valid = series.picmask.valid(PHONE, na=na)
        assert valid.dtype == bool
        assert valid.tolist() == [True, False, na, na]
        assert valid.tolist() == series.str.fullmatch(r"\(\d{3}\) \d{3}-\d{4}", na=na).tolist()


def test_report_gives_status_position_and_reason_where_the_data_is():
    series = pd.Series(["(555) 123-4567", "555", None, "(555) 1x", "é"], index=[10, 11, 12, 13, 14])
    report = series.picmask.report(PHONE)
    assert list(report.index) == [10, 11, 12, 13, 14]
    assert list(report.columns) == ["status", "position", "reason"]
    assert [str(t) for t in report.dtypes] == ["category", "Int64", "string"]
    assert report["status"].tolist()[:2] == ["complete", "refused"] and report["status"].isna().tolist()[2]
    assert report["position"].tolist() == [14, 0, pd.NA, 7, 0]
    assert report["reason"].tolist() == [pd.NA, "expected '(', not '5'", pd.NA, "expected a digit, not 'x'",
                                         "expected '(', not 'é'"]
    # Every row is what Picture.check says of its value; canonical too.
    picture = picmask.Picture(PHONE)
    for value, row in zip(series, report.itertuples()):
        if value is not None:
            checked = picture.check(value)
            assert (row.status, row.position) == (checked.status, checked.position)
    days = pd.Series(["mon", "Mon"]).picmask.report("{Mon,Tue}", canonical=True)
    assert days["reason"].tolist() == ["complete, but stored as 'Mon'", pd.NA]
    # Bytes format to bytes, text to text.
    assert picture.format_many([b"5551234567", "5551234567", None, "1"]) == [b"(555) 123-4567", "(555) 123-4567",
                                                                            None, None]
