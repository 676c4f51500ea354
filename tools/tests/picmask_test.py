#!/usr/bin/env python3
"""End-to-end tests of the picmask command: output, reports and exit statuses."""
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

PICMASK = None
PHONE = "(###) ###-####"


def run(*args, stdin=b""):
    done = subprocess.run([PICMASK, *args], input=stdin, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


class Files(unittest.TestCase):
    """A scratch directory with files named after their contents."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as out:
            out.write(data)
        return path


class Check(Files):
    def test_reports_each_value_not_complete(self):
        path = self.file("v.txt", b"(555) 123-4567\n(555) 123-45\n(555) 123-45678\n5551234567\n\n")
        status, out, err = run("check", PHONE, path)
        self.assertEqual(status, 1)
        self.assertEqual(err, b"")
        self.assertEqual(out.decode().splitlines(), [
            f"{path}:2:13: incomplete, expected a digit",
            f"{path}:3:15: expected nothing more, not '8'",
            f"{path}:4:1: expected '(', not '5'",
            f"{path}:5:1: incomplete, expected '('",
        ])

    def test_line_ends_and_empty_input(self):
        cases = [
            # (picture, file contents, exit status, reports as LINE:COLUMN: reason)
            ("{Mon,Tue,Wed}", b"Mon\r\nTue\r\nWed\r\n", 0, []),
            ("{Mon,Tue,Wed}", b"Mon\r\nThu\r\n", 1, ["2:2: expected 'u', not 'h'"]),
            ("{Mon,Tue,Wed}", b"Mon\nWed", 0, []),              # last line without its end
            ("{Mon,Tue,Wed}", b"Fri\r", 1, ["1:1: expected 'M', 'T' or 'W', not 'F'"]),
            # A lone CR inside a line is a character, and Enter to the engine.
            ("@@@", b"a\rb\n", 1, ["1:2: expected any character, not '\\x0d'"]),
            ("##", b"", 0, []),                                  # an empty file has no values
            ("*#", b"\n\r\n", 0, []),                            # two empty values, both complete
        ]
        for picture, data, expected, reports in cases:
            with self.subTest(picture=picture, data=data):
                path = self.file("in.txt", data)
                status, out, _ = run("check", picture, path)
                got = [line[len(path) + 1:] for line in out.decode().splitlines()]
                self.assertEqual(got, reports)
                self.assertEqual(status, expected)

    def test_bytes_outside_ascii_and_nul_are_escaped(self):
        status, out, _ = run("check", "###", stdin=b"1\x002\n\xe9\n12\\\n")
        self.assertEqual(status, 1)
        self.assertEqual(out.decode().splitlines(), [
            "<stdin>:1:2: expected a digit, not '\\x00'",
            "<stdin>:2:1: expected a digit, not '\\xe9'",
            "<stdin>:3:3: expected a digit, not '\\\\'",
        ])
        status, out, _ = run("check", "@@", stdin=b"\x00\xff\n")
        self.assertEqual((status, out), (0, b""))

    def test_count_stdin_and_dash(self):
        path = self.file("v.txt", b"12\n1\n")
        status, out, _ = run("check", "--count", "##", path, "-", stdin=b"x\n34\n")
        self.assertEqual(status, 1)
        self.assertEqual(out, b"2 complete, 1 incomplete, 1 refused\n")
        status, out, _ = run("check", "-c", "##", stdin=b"12\n")
        self.assertEqual((status, out), (0, b"1 complete, 0 incomplete, 0 refused\n"))

    def test_very_long_lines_are_checked_in_full(self):
        digits = b"7" * 200_000
        path = self.file("long.txt", digits + b"\n" + digits[:150_000] + b"x" + digits + b"\n")
        status, out, _ = run("check", "*#", path)
        self.assertEqual(status, 1)
        self.assertEqual(out.decode(), f"{path}:2:150001: expected a digit or the end, not 'x'\n")
        # The reason still comes from the state the long prefix left.
        status, out, _ = run("check", "*{##-}", stdin=b"12-" * 30_000 + b"1\n")
        self.assertEqual(out.decode(), "<stdin>:1:90002: incomplete, expected a digit\n")

    def test_lines_longer_than_a_block_are_checked_as_a_stream(self):
        # Lines are read in blocks of 1 MiB; a longer line goes on as a stream.
        digits = b"7" * (5 << 19)
        path = self.file("huge.txt", b"1\r\n" + digits + b"x\r\n" + digits + b"\r\n" + b"2\r")
        status, out, _ = run("check", "*#", path)
        self.assertEqual(status, 1)
        self.assertEqual(out.decode(), f"{path}:2:{len(digits) + 1}: expected a digit or the end, not 'x'\n")
        self.assertEqual(run("check", "--count", "*#", path)[1], b"3 complete, 0 incomplete, 1 refused\n")

    def test_jobs_give_the_same_output_as_one_thread(self):
        # Enough lines for several blocks and shares, with every kind of line
        # end and a few lines that straddle where a block ends.
        random = __import__("random").Random(7)
        phone = re.compile(rb"\(\d{3}\) \d{3}-\d{4}")
        lines = []
        for _ in range(150_000):
            roll = random.random()
            line = b"(%03d) %03d-%04d" % (random.randrange(1000), random.randrange(1000), random.randrange(10000))
            if roll < 0.2:
                line = line[:random.randrange(len(line))]
            elif roll < 0.3:
                line = line.replace(b"-", b"x")
            lines.append(line + (b"\r\n" if random.random() < 0.3 else b"\n"))
        lines.insert(70_000, b"(" * 1_200_000 + b"\n")
        data = b"".join(lines) + b"(555) 123-4567"
        path = self.file("many.txt", data)
        values = [line.rstrip(b"\n").rstrip(b"\r") for line in data.split(b"\n")]
        bad = {number for number, value in enumerate(values, 1) if not phone.fullmatch(value)}
        status, one, _ = run("check", PHONE, path)
        self.assertEqual(status, 1)
        reported = {int(report.split(b":")[1]) for report in one.splitlines()}
        self.assertEqual(reported, bad)
        count = f"{len(values) - len(bad)} complete"
        self.assertTrue(run("check", "--count", PHONE, path)[1].startswith(count.encode()))
        for jobs in ("2", "3", "8"):
            with self.subTest(jobs=jobs):
                self.assertEqual(run("check", "-j", jobs, PHONE, path), (1, one, b""))
                # Standard input from the file is read once, however often '-' is named.
                with open(path, "rb") as text:
                    done = subprocess.run([PICMASK, "check", "-j", jobs, PHONE, "-", "-"], stdin=text,
                                          capture_output=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout), (1, one.replace(path.encode(), b"<stdin>")))
                # A pipe is read a block at a time, each shared out among the threads.
                piped = subprocess.run([PICMASK, "check", "-j", jobs, PHONE], input=data, capture_output=True,
                                       timeout=60)
                self.assertEqual((piped.returncode, piped.stdout), (1, one.replace(path.encode(), b"<stdin>")))
                self.assertEqual(run("check", "--count", "--jobs", jobs, PHONE, path),
                                 run("check", "--count", PHONE, path))

    def test_missing_file_is_named_and_the_rest_still_checked(self):
        good = self.file("good.txt", b"1x\n")
        missing = os.path.join(self.dir.name, "missing.txt")
        status, out, err = run("check", "##", missing, good)
        self.assertEqual(status, 2)
        self.assertIn(f"picmask: cannot open '{missing}'".encode(), err)
        self.assertEqual(out.decode(), f"{good}:1:2: expected a digit, not 'x'\n")
        status, _, err = run("check", "##", self.dir.name)
        self.assertEqual(status, 2)
        self.assertIn(f"error reading '{self.dir.name}'".encode(), err)

    def test_file_names_are_escaped_in_reports(self):
        odd = self.file("a\nb.txt", b"x\n")
        status, out, _ = run("check", "#", odd)
        self.assertEqual(status, 1)
        self.assertEqual(out, odd.replace("\n", "\\x0a").encode() + b":1:1: expected a digit, not 'x'\n")


class Pictures(unittest.TestCase):
    def test_picture_that_does_not_compile(self):
        cases = [
            ("ab{#", 3, "'{' is never closed", "    ab{#\n      ^\n"),
            ("##*", 3, "nothing to repeat after '*'", "    ##*\n      ^\n"),
            ("{a,}", 4, "empty alternative", "    {a,}\n       ^\n"),
            ("}", 1, "unexpected '}'", "    }\n    ^\n"),
            ("\xe9#", 1, "bytes 128 to 255 are not allowed in a picture", "    \\xe9#\n    ^\n"),
            ("#\xe9", 2, "bytes 128 to 255 are not allowed in a picture", "    #\\xe9\n     ^\n"),
            # A long picture is shown 30 bytes either side of the column.
            ("#" * 100 + "{", 101, "'{' is never closed", "    ..." + "#" * 30 + "{\n" + " " * 37 + "^\n"),
            ("{" + "#" * 100, 1, "'{' is never closed", "    {" + "#" * 30 + "...\n    ^\n"),
            ("#" * 50 + "{" + "#" * 50, 51, "'{' is never closed",
             "    ..." + "#" * 30 + "{" + "#" * 30 + "...\n" + " " * 37 + "^\n"),
        ]
        for picture, column, reason, shown in cases:
            with self.subTest(picture=picture):
                arg = picture.encode("latin-1")
                expected = f"picmask: picture does not compile at column {column}: {reason}\n{shown}".encode()
                for command in ("check", "format"):
                    status, out, err = run(command, arg, stdin=b"1\n")
                    self.assertEqual((status, out, err), (2, b"", expected))
                status, out, err = run("explain", arg)
                self.assertEqual((status, out, err), (2, expected, b""))

    def test_explain(self):
        status, out, _ = run("explain", "{Mon,Tue}*3[#]")
        self.assertEqual(status, 0)
        self.assertEqual(out.decode(), "Sequence\n  Alternate\n    Format 'Mon'\n    Format 'Tue'\n"
                                       "  Repetition count 3\n    Optional\n      left: Format #\n"
                                       "      right: nothing\n")


class Lint(unittest.TestCase):
    def test_warnings_with_column_caret_and_fix_exit_1(self):
        status, out, err = run("lint", "{Tue,Thu}")
        self.assertEqual((status, err), (1, b""))
        self.assertEqual(out.decode(), "warning at column 6: 'Thu' can never be chosen: 'Tue' before it takes 'T' first\n"
                                       "    {Tue,Thu}\n         ^\n    fix: write T{ue,hu}\n")

    def test_no_warning_exit_0(self):
        self.assertEqual(run("lint", "{Mon,T{ue,hu},Wed}"), (0, b"", b""))

    def test_picture_that_does_not_compile_exit_2_with_the_diagnosis(self):
        status, out, err = run("lint", "ab{#")
        self.assertEqual((status, err), (2, b""))
        self.assertEqual(out, b"picmask: picture does not compile at column 3: '{' is never closed\n    ab{#\n      ^\n")

    def test_a_message_for_every_finding_and_the_count_after_an_escaped_star(self):
        status, out, _ = run("lint", b"*123456" * 20)
        self.assertEqual((status, out.count(b"a count has at most five digits")), (1, 20))
        status, out, _ = run("lint", b";\x01111111")
        self.assertIn(b"'11111' is the count and the digit '1' after it is what is repeated\n", out)
        self.assertNotIn(b"\x01", out)

    def test_control_bytes_are_shown_escaped(self):
        status, out, _ = run("lint", b"a\tb")
        self.assertEqual(status, 1)
        self.assertIn(b"    a\\x09b\n     ^\n", out)

    def test_explain_shows_the_warnings_under_the_tree(self):
        status, out, _ = run("explain", "[#]#")
        self.assertEqual(status, 0)
        lines = out.decode().splitlines()
        self.assertEqual(lines[:3], ["Optional", "  left: Format #", "  right: Format #"])
        self.assertTrue(lines[3].startswith("warning at column 1: the optional part '[#]' takes letters"), lines[3])

    def test_one_picture_only(self):
        status, _, err = run("lint", "#", "#")
        self.assertEqual(status, 2)
        self.assertIn(b"lint takes one PICTURE only", err)


class Terminal(unittest.TestCase):
    """On a terminal, check and format answer as lines are typed and end at the first Ctrl-D."""

    def test_answers_line_by_line_and_ends_at_the_first_end_of_input(self):
        import pexpect
        for command, answer in (("check", "<stdin>:1:1: expected '(', not '5'"), ("format", "(555) ")):
            with self.subTest(command=command):
                child = pexpect.spawn(PICMASK, [command, PHONE], timeout=20)
                child.send("555\r")
                child.expect_exact(answer)  # before the input ends
                child.sendeof()
                child.expect(pexpect.EOF)
                child.close()
                self.assertEqual(child.exitstatus, 1)


class Format(Files):
    def test_formats_and_reports(self):
        path = self.file("raw.txt", b"5551234567\r\n555 123 4567\n(555) 123-4567\n555x\n555123\n")
        status, out, err = run("format", PHONE, path)
        self.assertEqual(status, 1)
        # Each line keeps its own ending.
        self.assertEqual(out, b"(555) 123-4567\r\n" + b"(555) 123-4567\n" * 2 + b"(555) 123-\n")
        self.assertEqual(err.decode().splitlines(), [
            f"{path}:4:4: expected a digit, not 'x'",
            f"{path}:5:7: incomplete, expected a digit",
        ])
        status, out, err = run("format", "&&-!", stdin=b"ab\xe9\n")
        self.assertEqual((status, out, err), (0, b"AB-\xe9\n", b""))

    def test_a_byte_order_mark_starts_no_value(self):
        # Skipped at the start of a file, as the CSV reader skips it, by check
        # (streamed and mapped) and by format; anywhere else it is a value's bytes.
        data = b"\xef\xbb\xbf(555) 123-4567\r\n555\r\n\xef\xbb\xbf5551234567"
        path = self.file("marked.txt", data)
        for args in (["check", PHONE], ["check", "-j", "2", PHONE]):
            status, out, err = run(*args, path)
            self.assertEqual((status, err), (1, b""), args)
            self.assertEqual(out.decode().splitlines(), [
                f"{path}:2:1: expected '(', not '5'",
                f"{path}:3:1: expected '(', not '\ufeff'",
            ], args)
        status, out, err = run("format", PHONE, stdin=data)
        self.assertEqual(status, 1)
        self.assertEqual(out, b"(555) 123-4567\r\n(555) \r\n")
        self.assertEqual(err.decode().splitlines(), ["<stdin>:2:4: incomplete, expected a digit",
                                                     "<stdin>:3:1: expected a digit, not '\ufeff'"])
        # The last line keeps its missing line end.
        self.assertEqual(run("format", PHONE, stdin=b"5551234567"), (0, b"(555) 123-4567", b""))

    def test_separators_are_left_out_unless_strict(self):
        raw = b"813-448-4801\n813.448.4801\n(813)448 4801\n813-44x-4801\n"
        status, out, err = run("format", PHONE, stdin=raw)
        self.assertEqual(status, 1)
        self.assertEqual(out, b"(813) 448-4801\n" * 3)
        self.assertEqual(err.decode(), "<stdin>:4:7: expected a digit, not 'x'\n")
        # Strict, only what repeats a literal just filled in (or a space for one) is passed over.
        status, out, err = run("format", "--strict", PHONE, stdin=raw)
        self.assertEqual((status, out), (1, b"(813) 448-4801\n"))
        self.assertEqual(err.decode().splitlines(), [
            "<stdin>:1:4: expected a digit, not '-'",
            "<stdin>:2:4: expected a digit, not '.'",
            "<stdin>:4:4: expected a digit, not '-'",
        ])

    def test_keep_gives_one_output_line_per_input_line(self):
        long_line = b"9" * (64 * 1024 + 10)
        raw = b"5551234567\nnot a phone\n555\n" + long_line + b"\n(555) 1234567\n"
        status, out, err = run("format", "-k", PHONE, stdin=raw)
        self.assertEqual(status, 1)
        self.assertEqual(out.split(b"\n"), [b"(555) 123-4567", b"not a phone", b"(555) ", long_line,
                                             b"(555) 123-4567", b""])
        self.assertEqual(len(err.decode().splitlines()), 3)
        status, _, err = run("check", "--keep", PHONE, stdin=raw)
        self.assertEqual((status, err), (2, b"picmask: --keep goes with format only\nTry 'picmask --help'.\n"))

    def test_formatting_never_changes_what_a_value_says(self):
        # A separator never picks the month's second digit, and never goes
        # between two digits of one group: refused where it stands, in both modes.
        for options in ([], ["--strict"]):
            status, out, err = run("format", *options, "-p", "date-us", stdin=b"1/5/2024\n")
            self.assertEqual((status, out), (1, b""))
            self.assertEqual(err.decode(), "<stdin>:1:2: expected '0', '1' or '2', not '/'\n")
            status, out, err = run("format", *options, "*#[.##]", stdin=b"1234,56\n")
            self.assertEqual((status, out), (1, b""))
            self.assertEqual(err.decode(), "<stdin>:1:5: expected a digit, '.' or the end, not ','\n")
        # In a column too: every field that cannot be formatted is reported
        # and written as it was.
        data = b"id,signup\n1,2024-1-5\n2,2024-01-05\n3,20240105\n"
        status, out, err = run("format", "--csv", "-P", "signup=date-iso", stdin=data)
        self.assertEqual(status, 1)
        self.assertEqual(out, b"id,signup\n1,2024-1-5\n2,2024-01-05\n3,2024-01-05\n")
        self.assertEqual(err.decode(), "<stdin>:2:2: signup '2024-1-5': expected '0', '1' or '2', not '-'\n")

    def test_reason_tells_the_state_the_typing_reached(self):
        # The space at the start is left out; the '1' is refused where a letter or 'b' is wanted.
        status, out, err = run("format", "[&/]b&", stdin=b" 1\n")
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err.decode(), "<stdin>:1:2: expected a letter, not '1'\n")

    def test_long_line_is_reported_not_formatted(self):
        status, out, err = run("format", "*#", stdin=b"1" * 100_000 + b"\n12\n")
        self.assertEqual(status, 1)
        self.assertEqual(out, b"12\n")
        self.assertEqual(err, b"<stdin>:1: line longer than 65536 bytes, not formatted\n")



CONTACTS = (b"name,phone,zip,joined\r\n"
            b"Al,(555) 123-4567,12345,2026-01-02\r\n"
            b"\"Bo, Jr.\",555-1234,1234,2026-1-2\r\n"
            b"\"Cy \"\"C\"\"\",\"(555)\n999-0000\",,2026-12-31\r\n"
            b"Di,(555) 000-1111,99999-0001,2025-06-30")
CONTACTS_ARGS = ["--csv", "-f", "phone=" + PHONE, "-P", "zip=zip-us", "-f", "4=####-##-##"]


class Columns(Files):
    """check and format on the columns of CSV and TSV files."""

    def test_the_contacts_case_is_one_command(self):
        path = self.file("contacts.csv", CONTACTS)
        status, out, err = run("check", *CONTACTS_ARGS, path)
        self.assertEqual((status, err), (1, b""))
        # The header is no value, a quoted comma stays in its field, and a
        # record is reported at the line it starts on.
        self.assertEqual(out.decode().splitlines(), [
            f"{path}:3:2: phone '555-1234': expected '(', not '5'",
            f"{path}:3:3: zip '1234': incomplete, expected a digit",
            f"{path}:3:4: joined '2026-1-2': expected a digit, not '-'",
            f"{path}:4:2: phone '(555)\\x0a999-0000': expected ' ', not '\\x0a'",
            f"{path}:4:3: zip '': incomplete, expected a digit",
        ])
        status, out, _ = run("check", "--count", *CONTACTS_ARGS, path)
        self.assertEqual((status, out.decode().splitlines()), (1, [
            "phone: 2 complete, 0 incomplete, 2 refused",
            "zip: 2 complete, 2 incomplete, 0 refused",
            "4: 3 complete, 0 incomplete, 1 refused",
        ]))

    def test_empty_fields_are_values_unless_allowed(self):
        data = b"id,zip\n1,\n2,12345\n"
        self.assertEqual(run("check", "-P", "zip=zip-us", stdin=data)[:2],
                         (1, b"<stdin>:2:2: zip '': incomplete, expected a digit\n"))
        self.assertEqual(run("check", "--allow-empty", "-c", "-P", "zip=zip-us", stdin=data)[:2],
                         (0, b"zip: 1 complete, 0 incomplete, 0 refused, 1 empty\n"))

    def test_tsv_other_delimiters_and_no_header(self):
        cases = [
            # (options, input, exit status, reports)
            (["--tsv", "-f", "code=##"], b"code\tname\n12\ta,b\n1x\tc\n", 1, ["<stdin>:3:1: code '1x': expected a digit, not 'x'"]),
            (["-d", ";", "-f", "2=##"], b"a;b\nx;12\ny;1\n", 1, ["<stdin>:3:2: b '1': incomplete, expected a digit"]),
            (["--delimiter", "\\t", "--no-header", "-f", "1=##"], b"12\tx\n3\ty\n", 1,
             ["<stdin>:2:1: '3': incomplete, expected a digit"]),
            # With no header the first record is a value; a UTF-8 mark is not.
            (["--no-header", "-f", "2=#"], b"\xef\xbb\xbfa,1\nb,2\n", 0, []),
            (["-f", "code=#"], b"\xef\xbb\xbfcode\n1\n", 0, []),
        ]
        for options, data, expected, reports in cases:
            with self.subTest(options=options, data=data):
                status, out, err = run("check", *options, stdin=data)
                self.assertEqual((status, out.decode().splitlines(), err), (expected, reports, b""))

    def test_malformed_records_are_reported_and_the_rest_still_checked(self):
        data = (b"a,b\n"
                b"1,x\"y\n"        # a quote inside an unquoted field
                b"2,\"x\"y\n"      # text after a closing quote
                b"3\n"             # too few fields
                b"\n"              # an empty line holds no record
                b"4,ok\n"
                b"5,\"never\nclosed\n")
        status, out, err = run("check", "-f", "b=@@", "-f", "a=#", stdin=data)
        self.assertEqual(status, 2)
        self.assertEqual(err.decode().splitlines(), [
            "<stdin>:2: malformed record: a quote inside unquoted field 2 (quote the field and double the quote)",
            "<stdin>:3: malformed record: text after the closing quote of field 2",
            "<stdin>:4: malformed record: 1 fields, where the header has 2",
            "<stdin>:7: malformed record: the quote that opens field 2 is never closed",
        ])
        self.assertEqual(out, b"")
        status, out, _ = run("check", "-c", "-f", "b=@@", "-f", "a=#", stdin=data)
        self.assertEqual((status, out.decode().splitlines()[-1]), (2, "4 malformed records"))

    def test_a_column_the_header_lacks_ends_that_file(self):
        good = self.file("good.csv", b"zip\n12345\n")
        bad = self.file("bad.csv", b"name,code\nx,1\n")
        status, out, err = run("check", "-P", "zip=zip-us", bad, good)
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(err.decode(), f"picmask: {bad}: no column 'zip'; the header names name, code\n")
        self.assertEqual(run("check", "--no-header", "-f", "3=#", stdin=b"1,2\n")[2],
                         b"picmask: <stdin>: no field 3; the first record has 2\n")
        # A header that another common delimiter splits into the column says which.
        for data, option in ((b"id;name;zip\n1;x;12345\n", "-d ';'"), (b"id\tzip\n1\t12345\n", "--tsv"),
                             (b"id|zip\n1|12345\n", "-d '|'")):
            names = data.split(b"\n")[0].decode().replace("\t", "\\x09")
            self.assertEqual(run("check", "-P", "zip=zip-us", stdin=data)[2].decode(),
                             f"picmask: <stdin>: no column 'zip'; the header names {names}; read with {option}, it has one\n")

    def test_a_picture_given_as_for_lines_beside_columns_is_named(self):
        path = self.file("phones.csv", b"phone\n(555) 123-4567\n")
        status, out, err = run("check", PHONE, "-f", "phone=" + PHONE, path)
        self.assertEqual(status, 2)
        self.assertIn(f"picmask: cannot open '{PHONE}': No such file or directory; columns take their pictures "
                      "with -f or -P, and a picture alone is for lines\n", err.decode())
        # A missing file that is no picture is only missing.
        self.assertEqual(run("check", "-f", "phone=" + PHONE, "missing.csv")[2],
                         b"picmask: cannot open 'missing.csv': No such file or directory\n")

    def test_json_lines(self):
        data = b"name,phone\nAl,555x\n\"B\xffo\",(555) 123-4567\nCy,\nDe\n"
        status, out, _ = run("check", "--json", "-f", "phone=" + PHONE, stdin=data)
        self.assertEqual(status, 2)
        objects = [json.loads(line) for line in out.decode().splitlines()]
        self.assertEqual(objects, [
            {"type": "finding", "data": {"path": {"text": "<stdin>"}, "line": 2, "field": 2, "name": {"text": "phone"},
                                         "value": {"text": "555x"}, "status": "refused", "column": 1,
                                         "reason": "expected '(', not '5'"}},
            {"type": "finding", "data": {"path": {"text": "<stdin>"}, "line": 4, "field": 2, "name": {"text": "phone"},
                                         "value": {"text": ""}, "status": "incomplete", "column": 1,
                                         "reason": "incomplete, expected '('"}},
            {"type": "malformed", "data": {"path": {"text": "<stdin>"}, "line": 5,
                                           "message": "1 fields, where the header has 2"}},
            {"type": "summary", "data": {"path": {"text": "<stdin>"}, "read_through": True, "records": 3,
                                         "malformed": 1, "columns": [
                                             {"column": {"text": "phone"}, "complete": 1, "incomplete": 1,
                                              "refused": 1, "empty": 0}]}},
        ])
        # Bytes that are not UTF-8 go as base64.
        status, out, _ = run("check", "--json", "--no-header", "-f", "1=#", stdin=b"\xff\n")
        self.assertEqual(json.loads(out.splitlines()[0])["data"]["value"], {"bytes": "/w=="})

    def test_jobs_give_the_same_output_with_quoted_line_ends(self):
        rng = random.Random(7)
        rows = [b"id,note,phone"]
        for index in range(60000):
            note = rng.choice([b"plain", b"\"two\nlines\"", b"\"a, \"\"b\"\"\"", b""])
            phone = rng.choice([b"(555) 123-4567", b"555-1234", b"\"(555)\r\n123-4567\"", b"(555) 12"])
            rows.append(b"%d,%s,%s" % (index, note, phone))
            # Now and then a malformed record: a field missing, a stray quote.
            if index % 997 == 0:
                rows.append(rng.choice([b"%d,only" % index, b"%d,a\"b,555-1234" % index]))
        data = b"\r\n".join(rows) + b"\r\n"
        path = self.file("many.csv", data)
        args = ["-f", "phone=" + PHONE, "-f", "note=*!", path]
        single = run("check", *args)
        self.assertEqual(single[0], 2)
        self.assertGreater(single[1].count(b"\n"), 20000)
        self.assertGreater(single[2].count(b"malformed record"), 50)
        json_single = run("check", "--json", *args)
        # A file is read in place and a pipe in blocks: cut elsewhere, the same.
        named = path.encode()
        for jobs in ("1", "3"):
            with self.subTest(piped=jobs):
                status, out, err = run("check", "-j", jobs, *args[:-1], stdin=data)
                self.assertEqual((status, out.replace(b"<stdin>", named), err.replace(b"<stdin>", named)), single)
        for jobs in ("2", "5", "16"):
            with self.subTest(jobs=jobs):
                self.assertEqual(run("check", "-j", jobs, *args), single)
                self.assertEqual(run("check", "--json", "-j", jobs, *args), json_single)
                self.assertEqual(run("check", "--count", "-j", jobs, *args), run("check", "--count", *args))

    def test_format_writes_every_other_byte_as_it_was(self):
        data = (b"\xef\xbb\xbfname,phone,note\r\n"
                b"Al,5551234567,\"x, y\"\r\n"
                b"\"Bo\",\"813.448.4801\",z\r\n"
                b"Cy,12,\n"
                b"Di,,\"a\"\"b\"")
        status, out, err = run("format", "-f", "phone=" + PHONE, stdin=data)
        self.assertEqual(status, 1)
        self.assertEqual(out, data.replace(b"5551234567", b"(555) 123-4567")
                                 .replace(b"813.448.4801", b"(813) 448-4801"))
        self.assertEqual(err.decode().splitlines(), [
            "<stdin>:4:2: phone '12': incomplete, expected a digit",
            "<stdin>:5:2: phone '': incomplete, expected '('",
        ])
        # Allowed, the empty phone passes; a result that needs quotes gets them.
        self.assertEqual(run("format", "--allow-empty", "-d", " ", "-f", "2=# #", "--no-header", stdin=b"a 12\nb \n"),
                         (0, b"a \"1 2\"\nb \n", b""))

    def test_column_options_that_do_not_go_together(self):
        cases = [
            (["check", "--csv", "#"], "name the columns to check"),
            (["check", "-f", "phone"], "--field wants NAME=PICTURE, not phone"),
            (["check", "-P", "zip=no-such-entry"], "no picture named"),
            (["check", "-p", "zip-us", "-f", "a=#"], "-p names the picture of whole lines"),
            (["check", "--no-header", "-f", "phone=#"], "with --no-header, columns are field numbers from 1, not phone"),
            (["check", "--csv", "--tsv", "-f", "1=#"], "one of --csv, --tsv and --delimiter at most"),
            (["check", "-d", "ab", "-f", "1=#"], "--delimiter wants one byte"),
            (["check", "-d", "\"", "-f", "1=#"], "--delimiter wants one byte"),
            (["format", "--json", "-f", "1=#"], "--json goes with check only"),
            (["check", "--json", "#"], "--json goes with the columns of check"),
            (["explain", "-f", "a=#"], "--field goes with check and format only"),
            (["regex", "-f", "posix", "#"], "-f is --field, for check and format; for a flavor write --flavor posix"),
            (["regex", "--flavor", "a=#", "#"], "--flavor wants pcre2, ecmascript, posix or json-schema, not a=#"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, _, err = run(*args)
                self.assertEqual(status, 2)
                self.assertIn(message, err.decode())
        self.assertEqual(run("regex", "--flavor", "posix", "##")[:2], (0, b"^[0-9]{2}$\n"))


class Usage(unittest.TestCase):
    def test_help_and_version(self):
        status, out, _ = run("--help")
        self.assertEqual(status, 0)
        self.assertIn(b"Usage: picmask check", out)
        self.assertEqual(run("--version")[:2], (0, b"picmask 0.1.0\n"))

    def test_usage_errors_exit_2(self):
        for args in ([], ["frobnicate", "#"], ["check"], ["--bogus", "check", "#"],
                     ["format", "--count", "#"], ["explain", "#", "extra"],
                     ["check", "-j", "0", "#"], ["check", "--jobs", "x", "#"], ["check", "-j", "257", "#"],
                     ["format", "-j", "2", "#"]):
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertIn(b"Try 'picmask --help'", err)

    def test_help_for_all_or_one_command(self):
        status, out, err = run("help")
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out, run("--help")[1])
        status, out, err = run("help", "format")
        self.assertEqual((status, err), (0, b""))
        text = out.decode()
        self.assertTrue(text.startswith("Usage: picmask format [--strict] [--keep] PICTURE [FILE...]\n"
                                        "       picmask format --csv [OPTION...] -f NAME=PICTURE... [FILE...]\n\n"
                                        "  format   "))
        self.assertIn("  -k, --keep     with format:", text)
        # An option alone on its line goes with the commands its next line names.
        self.assertIn("      --no-header\n                 with check and format:", text)
        self.assertNotIn("--json", text)
        self.assertNotIn("--count", text)
        self.assertEqual(run("help", "frobnicate")[0], 2)

    def test_picture_beginning_with_a_dash_after_double_dash(self):
        self.assertEqual(run("check", "--", "-##", stdin=b"-12\n")[:2], (0, b""))

    def test_unknown_options_are_named_in_one_wording(self):
        # Without '--' a picture beginning with '-' reads as options.
        for args, named in ((["check", "-x#"], b"picmask: unknown option -x "),
                            (["check", "#", "-cx"], b"picmask: unknown option -x "),
                            (["--bogus", "check", "#"], b"picmask: unknown option --bogus\n"),
                            (["--bogus=1", "check", "#"], b"picmask: unknown option --bogus\n"),
                            (["--count=2", "check", "#"], b"picmask: --count takes no value, not 2\n")):
            with self.subTest(args=args):
                status, _, err = run(*args)
                self.assertEqual(status, 2)
                self.assertIn(named, err)

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_output_that_cannot_be_written_is_an_error(self):
        for args in (["format", "#"], ["check", "--count", "#"], ["explain", "#"], ["--help"]):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run([PICMASK, *args], input=b"1\n", stdout=full,
                                          stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(done.returncode, 2)
                self.assertIn(b"error writing standard output", done.stderr)


if __name__ == "__main__":
    PICMASK = sys.argv.pop(1)
    unittest.main()
