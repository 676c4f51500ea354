#!/usr/bin/env python3
"""The picmask command with each of its allocations failing in turn.

The command under test is built with a counting allocator: PICMASK_FAIL_ALLOCATION
makes one allocation fail, and PICMASK_ALLOCATION_REPORT names a file that tells
how many were made and whether one failed. Every failed allocation must end
the command with 'picmask: out of memory' and status 2, never be reported as a
picture that does not compile; what was written before it must be the start
of what a normal run writes.
"""
import os
import subprocess
import sys
import tempfile
import unittest

PICMASK = None
DATE = "{J{an,u{n,l}},Feb,Ma{r,y}} #[#];, ####"
PHONE = "(###) ###-####"
OUT_OF_MEMORY = b"picmask: out of memory\n"


class Runs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.report = os.path.join(self.dir.name, "report")

    def file(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def run_failing(self, args, stdin, fail_at):
        """(status, stdout, stderr, allocations made, whether one failed)."""
        env = dict(os.environ, PICMASK_ALLOCATION_REPORT=self.report)
        env.pop("PICMASK_FAIL_ALLOCATION", None)
        if fail_at is not None:
            env["PICMASK_FAIL_ALLOCATION"] = str(fail_at)
        done = subprocess.run([PICMASK, *args], input=stdin, capture_output=True, env=env, timeout=60)
        with open(self.report) as report:
            count, failed = report.read().split()
        return done.returncode, done.stdout, done.stderr, int(count), failed == "1"

    def check_every_allocation(self, args, stdin=b"", bad_picture=False):
        """Fails each allocation of the run in turn; returns the normal run's answer.

        With a bad picture, a failed allocation may also leave the answer as it
        is: the compile fails either way and the diagnosis, run again, finds
        the picture's own fault."""
        status, out, err, count, failed = self.run_failing(args, stdin, None)
        self.assertFalse(failed)
        self.assertGreater(count, 0)
        normal_err_lines = err.splitlines(keepends=True)
        reported = 0
        for fail_at in range(count):
            with self.subTest(args=args, fail_at=fail_at):
                got_status, got_out, got_err, _, failed = self.run_failing(args, stdin, fail_at)
                self.assertTrue(failed)
                if bad_picture and (got_status, got_out, got_err) == (status, out, err):
                    continue
                reported += 1
                self.assertEqual(got_status, 2)
                self.assertTrue(out.startswith(got_out), got_out)
                # The normal run's messages up to the failure, then out of memory.
                self.assertTrue(got_err.endswith(OUT_OF_MEMORY), got_err)
                before = got_err[:-len(OUT_OF_MEMORY)].splitlines(keepends=True)
                self.assertEqual(before, normal_err_lines[:len(before)])
                self.assertNotIn(b"does not compile", got_out + got_err)
        self.assertGreater(reported, 0)
        return status, out, err

    def test_check(self):
        values = b"Jan 5, 2024\nFeb 30, 99\nMay 1\n"
        status, out, _ = self.check_every_allocation(["check", DATE], values)
        self.assertEqual(status, 1)
        self.assertEqual(len(out.splitlines()), 2)
        self.check_every_allocation(["check", "--count", PHONE], b"(555) 123-4567\n555\n")

    def test_check_with_jobs(self):
        # Large enough to be shared out between two threads, with reports on
        # both sides: a failure on a worker thread ends the run as one on the
        # first thread does, after every thread is joined.
        lines = [b"(555) 123-4567", b"555-1234", b"(555) 1x3-4567"] * 30000
        path = self.file("jobs.txt", b"\n".join(lines) + b"\n")
        status, out, _ = self.check_every_allocation(["check", "-j", "2", PHONE, path])
        self.assertEqual(status, 1)
        self.assertEqual(len(out.splitlines()), 60000)

    def test_check_files_with_long_names(self):
        # Names longer than a short string allocate when they are escaped.
        first = self.file("first-file-with-a-long-name.txt", b"(555) 123-4567\nabc\n")
        second = self.file("second-file-with-a-long-name.txt", b"555\n")
        missing = os.path.join(self.dir.name, "a-missing-file-with-a-long-name.txt")
        status, _, err = self.check_every_allocation(["check", PHONE, first, missing, second])
        self.assertEqual(status, 2)
        self.assertIn(b"cannot open", err)

    def test_format(self):
        status, out, _ = self.check_every_allocation(["format", PHONE], b"5551234567\n555\n")
        self.assertEqual((status, out), (1, b"(555) 123-4567\n(555) \n"))

    def test_columns(self):
        data = b"name,phone,zip\n" + b"Al,(555) 123-4567,12345\n\"Bo\",555-1234,1\nCy\n" * 5
        status, out, _ = self.check_every_allocation(
            ["check", "--json", "-f", "phone=" + PHONE, "-f", "zip=#####[-####]"], data)
        self.assertEqual((status, len(out.splitlines())), (2, 16))
        status, out, _ = self.check_every_allocation(["format", "-f", "phone=" + PHONE],
                                                     b"phone\n5551234567\n\"555\"\n")
        self.assertEqual((status, out), (1, b"phone\n(555) 123-4567\n\"555\"\n"))

    def test_explain(self):
        status, out, _ = self.check_every_allocation(["explain", "[(###)]###-####"])
        self.assertEqual(status, 0)
        self.assertNotEqual(out, b"")

    def test_regex(self):
        status, out, _ = self.check_every_allocation(["regex", "--flavor", "posix", "[(###)]###-####"])
        self.assertEqual((status, out), (0, b"^(\\([0-9]{3}\\))?[0-9]{3}-[0-9]{4}$\n"))

    def test_pictures_that_do_not_compile(self):
        # The diagnosis compiles the picture again: its allocations fail too,
        # and it is written whole or not at all.
        status, out, _ = self.check_every_allocation(["explain", "{Mon,Tue"], bad_picture=True)
        self.assertEqual(status, 2)
        self.assertIn(b"does not compile", out)
        status, _, err = self.check_every_allocation(["check", "{J{an,u{n,l}},Feb,Ma{r,y} #"],
                                                     bad_picture=True)
        self.assertEqual(status, 2)
        self.assertIn(b"does not compile", err)

    def test_usage_error(self):
        status, _, err = self.check_every_allocation(["-x"])
        self.assertEqual(status, 2)
        self.assertIn(b"unknown option", err)


if __name__ == "__main__":
    PICMASK = sys.argv.pop(1)
    unittest.main()
