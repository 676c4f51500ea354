"""picmask for Python: the shared tables answered as every door answers them,
the bulk check, errors for bad input, threads, pickling and references."""
import gc
import json
import os
import pickle
import subprocess
import sys
import threading

import pytest

import picmask
from conftest import table, unescape

PHONE = "(###) ###-####"


def none_for_dash(text):
    return None if text == "-" else text


@pytest.mark.parametrize("case", table("values.tsv"), ids=lambda case: f"values.tsv:{case['line']}")
def test_the_shared_values_as_the_command_answers_them(case):
    picture = picmask.Picture(unescape(case["picture"]))
    value = unescape(case["value"])
    checked = picture.check(value)
    assert (checked.status, checked.position + 1, checked.reason) == \
        (case["check"], int(case["check_column"]), none_for_dash(case["check_reason"]))
    for mode, strict in (("format", False), ("strict", True)):
        formatted = picture.format(value, strict=strict)
        assert (formatted.status, formatted.position + 1, formatted.reason) == \
            (case[mode], int(case[mode + "_column"]), none_for_dash(case[mode + "_reason"])), mode
        if case[mode] != "refused":
            assert formatted.text == unescape(case[mode + "_text"]), mode
    canonical = picture.check(value, canonical=True)
    assert (canonical.status, canonical.position + 1, canonical.reason) == \
        (case["canonical"], int(case["canonical_column"]), none_for_dash(case["canonical_reason"]))
    # The compiled checker gives the same verdicts.
    assert picture.check_many([value]) == [case["check"]]
    assert picture.check_many([value], canonical=True) == [case["canonical"]]


def test_a_str_value_counts_characters_and_a_bytes_value_bytes():
    picture = picmask.Picture("@@@@-##")  # characters are bytes to a picture: é and ü are two each
    assert picture.check("éü-1x").position == 4
    assert picture.check("éü-1x".encode()).position == 6
    assert picture.format("éü12").text == "éü-12"
    assert picture.format(b"\xc3\xa9\xc3\xbc12").text == b"\xc3\xa9\xc3\xbc-12"
    # A byte refused inside a character is refused at that character, named whole;
    # strict formatting refuses a character a literal would split.
    inside = picmask.Picture("@(").check("é")
    assert (inside.position, inside.reason) == (0, "expected '(', not 'é'")
    assert picmask.Picture("@(").check("é".encode()).position == 1
    split = picmask.Picture("@#").format("é", strict=True)
    assert (split.status, split.text, split.position) == ("refused", "", 0)
    # NUL is a character of a value like any other.
    assert picmask.Picture("###").check(b"1\x002").reason == "expected a digit, not '\\x00'"


def test_the_shared_typing_scripts_through_the_field_model():
    field = script = picture = None
    for step in table("typing.tsv"):
        where = f"typing.tsv:{step['line']}: {step['script']} {step['action']}"
        if step["script"] != script:
            script = step["script"]
            picture = picmask.Picture(unescape(step["picture"]).decode())
            field = picmask.Field(picture, 1000, strict=step["mode"] == "strict")
        argument = unescape(step["argument"]).decode()
        if step["action"] == "type":
            changes = [field.type(key) for key in argument]  # a key each
            refused = [change for change in changes if not change.taken]
            change = refused[0] if refused else (changes[-1] if changes else field.state())
        elif step["action"] == "select":
            anchor, caret = map(int, argument.split())
            field.select(anchor, caret)
            change = field.state()
        else:
            change = {"paste": field.insert, "set": field.set_text}.get(step["action"], None)
            change = change(argument) if change else {"backspace": field.delete_backward,
                                                      "delete": field.delete_forward}[step["action"]]()
        assert field.text == unescape(step["text"]).decode(), where
        assert field.caret == int(step["caret"]), where
        assert field.anchor == int(step["anchor"]), where
        assert ("taken" if change.taken else "refused") == step["result"], where
        assert ("-" if change.taken else str(change.caret + 1)) == step["column"], where
        if not change.taken:
            assert change.reason == step["reason"], where
        status = picture.check(field.text).status
        assert ("complete" if status == "complete" else "incomplete") == step["status"], where


def test_pictures_that_do_not_compile_say_where_and_why():
    with pytest.raises(picmask.PictureError) as raised:
        picmask.Picture("(#{Mon,Tue")
    error = raised.value
    assert isinstance(error, ValueError)
    assert (error.column, error.position, error.reason, error.source) == (3, 2, "'{' is never closed", "(#{Mon,Tue")
    assert str(error) == "picture does not compile at column 3: '{' is never closed"
    with pytest.raises(picmask.PictureError, match="bytes 128 to 255 are not allowed in a picture"):
        picmask.Picture("é#")
    with pytest.raises(picmask.PictureError, match="a picture cannot hold a NUL byte"):
        picmask.Picture("##\0#")
    with pytest.raises(picmask.PictureError):
        picmask.lint("{Mon")


@pytest.mark.parametrize("call, error, words", [
    (lambda: picmask.Picture(5), TypeError, "a picture must be str or bytes, not int"),
    (lambda: picmask.Picture(PHONE).check(None), TypeError, "a value must be str or bytes, not NoneType"),
    (lambda: picmask.Picture(PHONE).format(3.5), TypeError, "not float"),
    (lambda: picmask.Picture(PHONE).check_many(["(555) 123-4567", 7]), TypeError, "value 1 must be str or bytes, not int"),
    (lambda: picmask.Picture(PHONE).check_many("(555) 123-4567"), TypeError, "an iterable of values, not one str"),
    (lambda: picmask.Picture(PHONE).check_many(5), TypeError, "not iterable"),
    (lambda: picmask.Picture(PHONE).check("\ud800"), ValueError, "surrogates not allowed"),
    (lambda: picmask.Picture(PHONE).regex("perl"), ValueError, "flavor must be"),
    (lambda: picmask.Picture("*@.txt").regex(), ValueError, "no value completes it"),
    (lambda: picmask.Field(picmask.Picture(PHONE), 0), ValueError, "capacity"),
    (lambda: picmask.Field(picmask.Picture(PHONE)).rest("__"), ValueError, "blank must be one byte"),
])
def test_bad_input_gets_a_clear_error(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_huge_values_are_answered_in_full():
    digits = "5" * 20_000_000
    assert picmask.Picture("*#").check(digits).status == "complete"
    assert picmask.Picture("*#").check_many([digits, digits + "x"]) == ["complete", "refused"]
    formatted = picmask.Picture("*{#-}").format(digits[:1_000_000])
    assert (formatted.status, len(formatted.text)) == ("complete", 2_000_000)


def test_bulk_checks_take_any_iterable_and_keep_missing_values():
    picture = picmask.Picture(PHONE)
    values = ["(555) 123-4567", "(555", None, float("nan"), b"(555) 000-1111", "(555) 1x"]
    expected = ["complete", "incomplete", None, None, "complete", "refused"]
    assert picture.check_many(values) == expected
    assert picture.check_many(iter(values)) == expected
    assert picture.check_many(value for value in values) == expected
    assert picture.check_many(tuple(values)) == expected
    assert picture.check_many([]) == []
    # NumPy arrays of objects are read in place, or through their items when strided.
    numpy = pytest.importorskip("numpy")
    array = numpy.array(values + values, dtype=object)
    assert picture.check_many(array) == expected * 2
    assert picture.check_many(array[::2]) == expected[::2] * 2
    with pytest.raises(TypeError, match=r"value 1 must be str or bytes, not int \(read a CSV with dtype=str, "
                                        r"keep_default_na=False"):
        picture.check_many(numpy.array(["(555", 5], dtype=object))
    # The checker and the tree agree.
    assert [picture.check(value).status for value in values if isinstance(value, (str, bytes))] == \
        [status for status in expected if status]


def test_pictures_and_results_pickle_with_every_protocol():
    picture = picmask.Picture(b"#-@")
    results = [picture.check(b"1-"), picture.format(b"1a"), picmask.Picture("(###)").check("(5x")]
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        again = pickle.loads(pickle.dumps(picture, protocol))
        assert (again.source, again.format(b"1a").text, again == picture) == (b"#-@", b"1-a", True)
        assert [pickle.loads(pickle.dumps(result, protocol)) for result in results] == results
    # explain() gives the tree, lint() the warnings picmask explain prints after it.
    warnings = picmask.Picture("{Tue,Thu}").lint()
    assert [(warning.column, warning.fix) for warning in warnings] == [(6, "write T{ue,hu}")]
    assert picmask.Picture("#").lint() == [] and "Format" in picmask.Picture("#").explain()
    # A picture is its source; a result shows and compares every field.
    assert picmask.Picture("#") == picmask.Picture("#") != picmask.Picture("##")
    assert len({picmask.Picture("#"), picmask.Picture("#")}) == 1
    assert results[2] != picmask.Picture("(###)").check("(5y")
    assert repr(results[2]) == ("picmask.Result(status='refused', text=None, position=2, "
                                "reason=\"expected a digit, not 'x'\", expected='expected a digit')")


def test_threads_share_a_picture():
    picture = picmask.Picture(PHONE)
    values = ["(555) 123-4567", "555-1234", "(555) 12"] * 20000
    expected = picture.check_many(values)
    failures = []

    def bulk():
        for _ in range(5):
            if picture.check_many(values) != expected:
                failures.append("check_many")

    def single():
        for _ in range(3000):
            if picture.check("555-1234").reason != "expected '(', not '5'":
                failures.append("check")

    threads = [threading.Thread(target=target) for target in (bulk, bulk, single, single)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_a_million_calls_leak_no_reference_and_no_memory():
    picture = picmask.Picture(PHONE)
    value, other = "(555) 123-4567", "555-1234"
    field = picmask.Field(picture, 100)
    batch = [value, other, None] * 100

    def calls(count):
        for _ in range(count):
            picture.check(value)
            picture.check(other)
            picture.format(other)
            field.set_text(other)
            field.type("5")
        for _ in range(count // 100):
            picture.check_many(batch)
            # A value refused midway lets go of those before it.
            with pytest.raises(TypeError):
                picture.check_many([value, other, 5])

    calls(20000)  # the first calls make what stays
    gc.collect()
    before = (sys.getrefcount(value), sys.getrefcount(other), sys.getrefcount(picture), resident_bytes())
    calls(200000)  # a million calls of the value API, 600,000 values in bulk
    gc.collect()
    after = (sys.getrefcount(value), sys.getrefcount(other), sys.getrefcount(picture), resident_bytes())
    assert after[:3] == before[:3]
    assert after[3] - before[3] < 8 * 1024 * 1024


def test_delimited_files_are_read_as_the_command_reads_them(tmp_path, picmask_command):
    data = (b'\xef\xbb\xbfid,phone\r\n1,"(555) 123-4567"\r\n\r\n2,"two\nlines ""q"""\r\n3\r\n'
            b'4,a"b\r\n5,"x"y\r\n6,\xff\r\n7,"open\r\n')
    path = tmp_path / "contacts.csv"
    path.write_bytes(data)
    read = picmask.read_records(path, ["phone"])
    assert read.names == [b"phone"]
    assert read.records == [(2, (b"(555) 123-4567",)), (4, (b'two\nlines "q"',)), (9, (b"\xff",))]
    malformed = [(6, "1 fields, where the header has 2"),
                 (7, "a quote inside unquoted field 2 (quote the field and double the quote)"),
                 (8, "text after the closing quote of field 2"), (10, "the quote that opens field 2 is never closed")]
    assert read.malformed == malformed
    # The command reports the same records on the same file.
    reported = subprocess.run([picmask_command, "check", "--csv", "--json", "-f", "phone=@", str(path)],
                              capture_output=True, text=True)
    lines = [json.loads(line)["data"] for line in reported.stdout.splitlines()]
    assert [(item["line"], item["message"]) for item in lines if "message" in item] == malformed
    # From bytes, by field number, without a header, with another delimiter.
    assert picmask.read_records(data, ["2"]).records == read.records
    assert picmask.read_records(b"a\tb\nc\td\n", ["2"], delimiter="\t", header=False).records == [
        (1, (b"b",)), (2, (b"d",))]
    with pytest.raises(ValueError, match="no column 'zip'; the header names id, phone"):
        picmask.read_records(path, ["zip"])
    with pytest.raises(FileNotFoundError):
        picmask.read_records(tmp_path / "missing.csv", ["phone"])
    with pytest.raises(TypeError, match="list of names"):
        picmask.read_records(path, "phone")


def test_the_json_schema_flavor_means_the_same_to_python_validators():
    import jsonschema  # Debian's python3-jsonschema, which ./setup.sh python installs
    for row in table("values.tsv"):
        source, value = unescape(row["picture"]), unescape(row["value"])
        try:
            source, value = source.decode(), value.decode()
        except UnicodeDecodeError:
            continue
        picture = picmask.Picture(source)
        try:
            pattern = picture.regex("json-schema")
        except ValueError:
            continue
        validator = jsonschema.Draft202012Validator({"type": "string", "pattern": pattern})
        # Arabic-Indic digits and a line end after the value: Python's \d and $ take them.
        for candidate in (value, value + "\n", value.replace("5", "\u0665")):
            assert validator.is_valid(candidate) == (picture.check(candidate).status == "complete"), \
                (source, candidate, pattern)
    # The ECMAScript flavor, read by Python, takes what picmask refuses: why the flavor exists.
    phone = picmask.Picture("(###) ###-####")
    loose = jsonschema.Draft202012Validator({"type": "string", "pattern": phone.regex("ecmascript")})
    assert loose.is_valid("(555) 123-4567\n") and loose.is_valid("(\u0665\u0665\u0665) 123-4567")
    assert phone.regex("json-schema") == r"^\([0-9]{3}\) [0-9]{3}-[0-9]{4}(?![\s\S])"
