"""picmask-tester in a real terminal emulator: tmux types keys and reads the screen."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TESTER = sys.argv.pop(1)
PROMPT = "Enter picture >"
# How long to wait for the screen to show what is expected: generous, as the
# machine may be loaded; a passing test waits only as long as it must.
WAIT_SECONDS = 60
STOPPED = "stopped"


class Terminal:
    """A tmux server of its own, in a directory of its own, running the tester in one window."""

    def __init__(self, width, height, job_control=False):
        workdir = self.workdir = tempfile.mkdtemp()
        self.socket = os.path.join(workdir, "tmux")
        env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        env["ASAN_OPTIONS"] = "exitcode=86:" + env.get("ASAN_OPTIONS", "")
        env["UBSAN_OPTIONS"] = "exitcode=86:halt_on_error=1:" + env.get("UBSAN_OPTIONS", "")
        self.env = env
        # Kills the server and removes the directory once close() is called
        # or this process is gone, however it ends: the pipe closes and cat
        # returns. Its own session outlives a killed process group.
        self.watchdog = subprocess.Popen(
            ["sh", "-c", 'cat > /dev/null; tmux -S "$0/tmux" kill-server 2> /dev/null; rm -rf "$0"', workdir],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        # The shell around the tester records the terminal's mode before and
        # after, and the exit status, then stays a while so the screen can be
        # read. Its trap keeps it alive through a Ctrl-C meant for the tester.
        # With job_control it is a shell with job control, in which each stop
        # of the tester prints STOPPED and waits for a line, then runs fg.
        run = f'"{TESTER}" 2> "{workdir}/stderr"'
        if job_control:
            run = (f'set -m; {run}; status=$?; '
                   f'while [ $status -eq 148 ]; do echo {STOPPED}; read line; fg; status=$?; done; (exit $status)')
        script = (f'trap : INT; ulimit -c 0; stty -g > "{workdir}/before"; {run}; '
                  f'echo "status=$?"; stty -g > "{workdir}/after"; exec sleep 30')
        try:
            self.tmux("new-session", "-d", "-x", str(width), "-y", str(height),
                      "bash" if job_control else "sh", "-c", script)
            self.tty = self.tmux("display-message", "-p", "#{pane_tty}").strip()
        except BaseException:
            self.close()
            raise

    def tester_pid(self):
        """The tester: the child of the shell in the pane."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").strip()
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if fields[1] == shell:
                return int(entry)
        raise AssertionError("the tester is not running")

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args], env=self.env,
                                capture_output=True, text=True, timeout=WAIT_SECONDS)
        if result.returncode != 0:
            raise AssertionError(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        try:
            subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True, timeout=10)
        finally:
            self.watchdog.stdin.close()
            self.watchdog.wait(timeout=10)

    def keys(self, text):
        self.tmux("send-keys", "-l", "--", text)

    def key(self, *names):
        self.tmux("send-keys", *names)

    def byte(self, value):
        self.tmux("send-keys", "-H", f"{value:02x}")

    def rows(self):
        return self.tmux("capture-pane", "-p").rstrip("\n").split("\n")

    def screen(self):
        return "\n".join(self.rows())

    def last_rows(self, count):
        rows = self.rows()
        while rows and rows[-1] == "":
            rows.pop()
        return rows[-count:]

    def wait(self, what, condition):
        deadline = time.monotonic() + WAIT_SECONDS
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n{self.screen()}")
            time.sleep(0.05)

    def wait_rows(self, *expected):
        self.wait(f"last rows {list(expected)}", lambda: self.last_rows(len(expected)) == list(expected))

    def canonical(self):
        out = subprocess.run(["stty", "-F", self.tty, "-a"], capture_output=True, text=True,
                             timeout=WAIT_SECONDS).stdout
        return re.search(r"(^|\s)icanon\b", out) is not None

    def at_the_prompt(self):
        """Waits until the tester reads a picture line."""
        self.wait_rows(PROMPT)
        self.wait("canonical mode for the picture line", self.canonical)

    def picture(self, text):
        """Types a picture line once the tester reads one, and waits for typing to begin."""
        self.at_the_prompt()
        self.keys(text)
        self.key("Enter")
        self.wait_rows("", ":")
        self.wait("raw mode for keys", lambda: not self.canonical())


class TerminalCase(unittest.TestCase):
    WIDTH = 40
    JOB_CONTROL = False

    def setUp(self):
        self.start()

    def start(self):
        self.term = Terminal(self.WIDTH, 20, self.JOB_CONTROL)
        self.addCleanup(self.term.close)

    def restart(self):
        self.term.close()
        self.start()

    def escape_ends_with_status_1(self):
        """Escape while typing ends the program on a fresh line, with the terminal as it was."""
        if self.term.last_rows(1) == [PROMPT]:
            self.term.picture("#")
        self.term.key("Escape")
        self.ends_as_it_began("status=1")

    def ends_as_it_began(self, status_row):
        self.term.wait_rows(status_row)
        after = os.path.join(self.term.workdir, "after")
        self.term.wait("the mode afterwards", lambda: os.path.exists(after) and os.path.getsize(after) > 0)
        with open(os.path.join(self.term.workdir, "before")) as before_file, open(after) as after_file:
            self.assertEqual(before_file.read(), after_file.read())
        with open(os.path.join(self.term.workdir, "stderr")) as stderr:
            # The shell may add how the program ended; nothing else may be there.
            rest = [line for line in stderr.read().splitlines() if line not in ("Terminated", "Hangup", "Quit", "Aborted")]
            self.assertEqual(rest, [])


class InTerminal(TerminalCase):
    def test_hash_dash_hash(self):
        t = self.term
        t.picture("#-#")
        t.keys("1")
        t.wait_rows(":1-")
        t.key("Enter")  # refused: not complete
        t.keys("2")
        t.wait_rows(":1-2")
        t.keys("3")  # refused: the picture is full
        t.key("Enter")
        t.wait_rows(":1-2", PROMPT)
        self.escape_ends_with_status_1()

    def test_backspace_sends_127(self):
        t = self.term
        t.picture("#-#")
        t.keys("1")
        t.wait_rows(":1-")
        t.byte(0x7F)
        t.wait_rows(":1")
        t.keys("2")  # refused: the literal comes first
        t.keys("-2")
        t.wait_rows(":1-2")
        self.escape_ends_with_status_1()

    def test_keys_typed_ahead_in_raw_mode_make_the_next_picture_line(self):
        t = self.term
        t.picture("#")
        t.key("1", "Enter", "#", "Enter", "5")  # at once: the last three are typed ahead in raw mode
        t.wait_rows(":5")
        self.escape_ends_with_status_1()

    def test_keys_typed_ahead_are_no_end_of_input(self):
        # The terminal hands keys typed ahead in raw mode to canonical mode as
        # one piece without a line end, which a Ctrl-D also gives.
        t = self.term
        t.picture("#")
        t.key("1", "Enter", "#", "Enter", "5")
        t.wait_rows(":5")
        t.key("Enter")
        t.wait_rows(":5", PROMPT)
        t.picture("#")
        self.escape_ends_with_status_1()

    def test_ctrl_d_after_part_of_a_picture_line_ends(self):
        t = self.term
        t.at_the_prompt()
        t.keys("#-")
        t.key("C-d")  # at once: the part is not compiled
        t.wait_rows(PROMPT + "#-", "status=1")
        self.ends_as_it_began("status=1")

    def test_escape_at_the_picture_prompt_ends(self):
        t = self.term
        t.at_the_prompt()
        t.key("Escape")  # echoed by the terminal, and handed over with the line
        t.key("Enter")
        t.wait_rows(PROMPT + "^[", "status=1")
        self.ends_as_it_began("status=1")

    def test_an_invalid_picture_is_diagnosed(self):
        t = self.term
        t.at_the_prompt()
        t.keys("A{B")
        t.key("Enter")
        t.wait_rows(PROMPT + "A{B", "Error - invalid picture",
                    "picture does not compile at column 2: '{", "' is never closed", "    A{B", "     ^", "", PROMPT)
        t.picture("#")
        self.escape_ends_with_status_1()

    def test_cursor_and_function_keys_change_nothing(self):
        t = self.term
        t.picture("###")
        t.keys("1")
        t.wait_rows(":1")
        t.key("Up", "Left", "F5", "Home")
        t.keys("2")
        t.wait_rows(":12")
        t.key("Enter")  # still the same picture: two digits are not enough
        t.keys("3")
        t.key("Enter")
        t.wait_rows(":123", PROMPT)
        self.escape_ends_with_status_1()


class Signals(TerminalCase):
    def test_signals_restore_the_terminal(self):
        # SIGABRT stands for the crashes: the sanitizers take SIGSEGV, SIGBUS
        # and SIGFPE over, with a report of their own.
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGABRT):
            with self.subTest(signal=number.name, when="typing"):
                self.restart()
                self.term.picture("###")
                self.term.keys("1")
                self.term.wait_rows(":1")
                os.kill(self.term.tester_pid(), number)
                self.ends_as_it_began(f"status={128 + number}")
        with self.subTest(signal="Ctrl-C", when="reading the picture line"):
            self.restart()
            self.term.wait_rows(PROMPT)
            self.term.wait("canonical mode for the picture line", self.term.canonical)
            self.term.keys("#-")
            self.term.key("C-c")
            self.ends_as_it_began(f"status={128 + signal.SIGINT}")


class Suspend(TerminalCase):
    """A stop and fg, in a shell with job control: the tester writes again what the row showed."""
    JOB_CONTROL = True

    def resume(self):
        self.term.wait_rows(STOPPED)
        self.term.key("Enter")  # the shell runs fg

    def test_ctrl_z_at_the_picture_prompt_and_fg_redraw_the_prompt(self):
        t = self.term
        t.at_the_prompt()
        t.keys("#-")
        t.key("C-z")  # the terminal discards the part of the line
        self.resume()
        t.picture("#")  # the prompt alone is the last row again
        t.keys("1")
        t.wait_rows(":1")
        self.escape_ends_with_status_1()

    def test_a_stop_while_typing_and_fg_redraw_the_text(self):
        t = self.term
        t.picture("#-#")
        t.keys("1")
        t.wait_rows(":1-")
        os.kill(t.tester_pid(), signal.SIGTSTP)  # Ctrl-Z is a key while typing: the stop comes from outside
        self.resume()
        t.wait_rows(":1-")
        self.assertEqual(t.screen().count(":1-"), 2, t.screen())
        t.keys("2")
        t.wait_rows(":1-2")
        self.escape_ends_with_status_1()


class NarrowTerminal(TerminalCase):
    WIDTH = 20

    def test_wrapped_text_is_redrawn_once(self):
        t = self.term
        letters = "abcdefghijklmnopqrstuvwxy"
        t.picture("@" * 30)
        t.keys(letters)
        t.wait_rows(":" + letters[:19], letters[19:])
        for remaining in (24, 19, 18, 0):
            while len(letters) > remaining:
                letters = letters[:-1]
                t.byte(0x7F)
            shown = ":" + letters
            expected = [shown[i:i + self.WIDTH] for i in range(0, len(shown), self.WIDTH)]
            t.wait_rows("", *expected)
            self.assertEqual(t.screen().count(":"), 1, t.screen())
        self.escape_ends_with_status_1()


if __name__ == "__main__":
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        sys.exit(77)  # reported as skipped by ctest
    unittest.main()
