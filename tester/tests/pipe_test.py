"""picmask-tester driven through pipes: exact output bytes and exit status."""
import errno
import os
import subprocess
import sys
import unittest

TESTER = sys.argv.pop(1)
PROMPT = b"\nEnter picture >"
# No terminal echoed the picture line's end: the message starts a line of its own.
INVALID = b"\nError - invalid picture\n"
TYPING = b"\n:"
BEEP = b"\a"
# The keys with a meaning of their own (KeyCode in tester/console.h).
BACKSPACE, LINE_FEED, ENTER, ESCAPE, DELETE = 8, 10, 13, 27, 127


def environment():
    env = dict(os.environ)
    # Sanitizer reports must not pass for the program's own status 1.
    env["ASAN_OPTIONS"] = "exitcode=86:" + env.get("ASAN_OPTIONS", "")
    env["UBSAN_OPTIONS"] = "exitcode=86:halt_on_error=1:" + env.get("UBSAN_OPTIONS", "")
    env["LC_ALL"] = "C"  # the messages of strerror as Python's os.strerror gives them
    return env


def run(keys):
    return subprocess.run([TESTER], input=keys, capture_output=True, timeout=30, env=environment())


def diagnosis(column_and_reason, shown, caret_at):
    """What follows INVALID for a picture that does not compile, as picmask explain writes it."""
    return (b"picture does not compile at column " + column_and_reason + b"\n    " + shown + b"\n    " +
            b" " * caret_at + b"^\n")


class Pipe(unittest.TestCase):
    def check(self, keys, expected):
        result = run(keys)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.stdout, expected)
        self.assertEqual(result.returncode, 1)

    def test_typing_refusals_and_end_of_input(self):
        self.check(b"#-#\n1\r23\r", PROMPT + TYPING + b"1-" + BEEP + b"2" + BEEP + PROMPT + b"\n")

    def test_escape_ends_on_a_fresh_line(self):
        self.check(b"#\n\x1b1\r", PROMPT + TYPING + b"\n")

    def test_crlf_line_ends_are_one_enter(self):
        self.check(b"#\r\n1\r\n#\r\n2\r\n", PROMPT + TYPING + b"1" + PROMPT + TYPING + b"2" + PROMPT + b"\n")

    def test_help_and_version_answer_without_the_dialogue(self):
        for option in ("--help", "-h"):
            done = subprocess.run([TESTER, option], capture_output=True, timeout=30, env=environment())
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertTrue(done.stdout.startswith(b"Usage: picmask-tester\n"), done.stdout)
            self.assertIn(b"130 for SIGINT", done.stdout)
        done = subprocess.run([TESTER, "--version"], capture_output=True, timeout=30, env=environment())
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stdout, rb"^picmask-tester \d+\.\d+\.\d+\n$")
        done = subprocess.run([TESTER, "--bogus"], input=b"#\n1\r", capture_output=True, timeout=30,
                              env=environment())
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertEqual(done.stderr, b"picmask-tester: unknown argument --bogus\nTry 'picmask-tester --help'.\n")

    def test_end_of_input_at_once(self):
        self.check(b"", PROMPT + b"\n")

    def test_backspace_redraws_on_a_new_line_without_control_sequences(self):
        self.check(b"#-#\n1\x7f-2\n", PROMPT + TYPING + b"1-" + TYPING + b"1-2" + PROMPT + b"\n")

    def test_overlong_picture_line_is_discarded_whole(self):
        self.check(b"#" * 100 + b";;;\n#\n5\r",
                   PROMPT + INVALID + b"the picture line is longer than 99 characters\n" + PROMPT + TYPING + b"5" +
                   PROMPT + b"\n")

    def test_an_invalid_picture_is_diagnosed(self):
        self.check(b"A{B\n\x1f\xff\n\x00\n#\n5\r",
                   PROMPT + INVALID + diagnosis(b"2: '{' is never closed", b"A{B", 1) +
                   PROMPT + INVALID + diagnosis(b"2: bytes 128 to 255 are not allowed in a picture", b"\\x1f\\xff", 4) +
                   PROMPT + INVALID + diagnosis(b"1: a picture cannot hold a NUL byte", b"\\x00", 0) +
                   PROMPT + TYPING + b"5" + PROMPT + b"\n")

    def test_a_picture_line_that_begins_with_escape_ends(self):
        self.check(b"\x1b\n#\n1\r", PROMPT + b"\n")
        self.check(b"\x1b#-#\n#\n1\r", PROMPT + b"\n")
        self.check(b"#\n1\r\x1b", PROMPT + TYPING + b"1" + PROMPT + b"\n")

    def test_a_last_line_without_line_end_is_a_picture(self):
        self.check(b"#-", PROMPT + TYPING + b"\n")

    def test_every_refusal_rings_the_bell(self):
        self.check(b"#\n" + b"x" * 100 + b"1\r", PROMPT + TYPING + BEEP * 100 + b"1" + PROMPT + b"\n")

    def test_an_output_that_cannot_be_written_is_reported(self):
        def message(code):
            return f"picmask-tester: cannot write to standard output: {os.strerror(code)}\n".encode()

        for name, redirect, code in (("closed", ">&-", errno.EBADF), ("full", "> /dev/full", errno.ENOSPC)):
            with self.subTest(output=name):
                result = subprocess.run(["sh", "-c", f'exec "$0" {redirect}', TESTER], input=b"#\n1\r",
                                        capture_output=True, timeout=30, env=environment())
                self.assertEqual(result.stderr, message(code))
                self.assertEqual(result.returncode, 1)
        with self.subTest(output="a pipe whose reader is gone"):
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                result = subprocess.run([TESTER], input=b"#\n1\r", stdout=write_end, stderr=subprocess.PIPE,
                                        timeout=30, env=environment())
            finally:
                os.close(write_end)
            self.assertEqual(result.stderr, message(errno.EPIPE))
            self.assertEqual(result.returncode, 1)

    def test_deeply_nested_repetitions_answer_every_key(self):
        # The longest picture line that fits: 98 nested repetitions of a digit.
        picture = b"*" * 98 + b"#\n"
        self.check(picture + b"x\r" + picture + b"5x6\r",
                   PROMPT + TYPING + BEEP + PROMPT + TYPING + b"5" + BEEP + b"6" + PROMPT + b"\n")

    def test_every_byte_reaches_the_picture_unchanged(self):
        special = {BACKSPACE, LINE_FEED, ENTER, ESCAPE, DELETE}
        letters = bytes(b for b in range(1, 256) if b not in special)
        keys, expected = b"", b""
        for start in range(0, len(letters), 60):
            chunk = letters[start:start + 60]
            keys += b"*@\n" + chunk + b"\r"
            expected += PROMPT + TYPING + chunk
        self.check(b"@\n\0\x1b" + keys, PROMPT + TYPING + BEEP + b"\n")
        self.check(keys, expected + PROMPT + b"\n")


if __name__ == "__main__":
    unittest.main()
