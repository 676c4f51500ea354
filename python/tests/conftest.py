"""What the tests of picmask for Python share: where the picmask command and the
shared tables of cases are (from the environment the build gives them)."""
import os
import pathlib

import pytest

TOP = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def picmask_command():
    command = os.environ.get("PICMASK_COMMAND")
    if not command:
        pytest.fail("PICMASK_COMMAND names the picmask command the answers are compared with")
    return command


def unescape(text):
    """The escapes of the tables: \\\\, \\t and \\xNN."""
    out = bytearray()
    raw = text.encode("utf-8")
    index = 0
    while index < len(raw):
        if raw[index] == 0x5C and index + 1 < len(raw):
            follower = raw[index + 1]
            if follower == ord("x"):
                out.append(int(raw[index + 2:index + 4], 16))
                index += 4
                continue
            out.append({ord("t"): 9, ord("\\"): 0x5C}[follower])
            index += 2
            continue
        out.append(raw[index])
        index += 1
    return bytes(out)


def table(name):
    """The rows of cases/NAME as dicts of their header's columns."""
    lines = (TOP / "cases" / name).read_text(encoding="utf-8").splitlines()
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t")), line=number)
            for number, line in enumerate(lines[1:], start=2)]
