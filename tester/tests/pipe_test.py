"""kpat-tester driven through pipes: exact output bytes and exit status."""
import os
import subprocess
import sys
import unittest

TESTER = sys.argv.pop(1)
PROMPT = b"\nEnter picture >"
INVALID = b"Error - invalid picture\n"
TYPING = b"\n:"
BEEP = b"\a"


def run(keys):
    env = dict(os.environ)
    # Sanitizer reports must not pass for the program's own status 1.
    env["ASAN_OPTIONS"] = "exitcode=86:" + env.get("ASAN_OPTIONS", "")
    env["UBSAN_OPTIONS"] = "exitcode=86:halt_on_error=1:" + env.get("UBSAN_OPTIONS", "")
    return subprocess.run([TESTER], input=keys, capture_output=True, timeout=30, env=env)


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

    def test_end_of_input_at_once(self):
        self.check(b"", PROMPT + b"\n")

    def test_backspace_redraws_on_a_new_line_without_control_sequences(self):
        self.check(b"#-#\n1\x7f-2\n", PROMPT + TYPING + b"1-" + TYPING + b"1-2" + PROMPT + b"\n")

    def test_overlong_picture_line_is_discarded_whole(self):
        self.check(b"#" * 100 + b";;;\n#\n5\r", PROMPT + INVALID + PROMPT + TYPING + b"5" + PROMPT + b"\n")

    def test_deeply_nested_repetitions_answer_every_key(self):
        # The longest picture line that fits: 98 nested repetitions of a digit.
        picture = b"*" * 98 + b"#\n"
        self.check(picture + b"x\r" + picture + b"5x6\r",
                   PROMPT + TYPING + BEEP + PROMPT + TYPING + b"5" + BEEP + b"6" + PROMPT + b"\n")

    def test_every_byte_reaches_the_picture_unchanged(self):
        special = {8, 10, 13, 27, 127}  # Backspace, Enter and Escape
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
