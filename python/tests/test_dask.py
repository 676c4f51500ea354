"""A dataset of many CSV files validated on a real Dask cluster: a
scheduler and two worker processes on 127.0.0.1, started and stopped here.
The counts and the failing rows must be what 'picmask check --csv' reports on
the same files; the workers get nothing from the client but the pickled
pictures."""
import glob
import json
import os
import random
import subprocess
import sys
import time

import pytest

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

import picmask  # noqa: E402
import picmask.dask_csv  # noqa: E402

COLUMNS = {"phone": "(###) ###-####", "zip": "#####[-####]", "joined": "####-##-##"}


def write_files(folder, files=8, rows=2000):
    rng = random.Random(24)
    for number in range(files):
        with open(os.path.join(folder, f"contacts-{number}.csv"), "w", newline="") as out:
            out.write("id,name,phone,zip,joined\r\n")
            for index in range(rows):
                phone = rng.choice(["(555) 123-4567", "(212) 555-0199", "555-1234", "(555) 12", ""])
                zip_code = rng.choice(["12345", "12345-6789", "1234", "ABCDE"])
                joined = rng.choice(["2026-01-02", "1999-12-31", "2026-1-2"])
                name = rng.choice(["Al", '"Bo, Jr."', '"Di ""D"""', '"two\nlines"'])
                out.write(f"{number}-{index},{name},{phone},{zip_code},{joined}\r\n")
    # Malformed records, as exports have them: a field missing, one too many,
    # a stray quote, text after a closing quote; and a quote never closed.
    with open(os.path.join(folder, "malformed.csv"), "w", newline="") as out:
        out.write("id,name,phone,zip,joined\n1,Al,(555) 123-4567,12345\n2,Al,(555) 123-4567,12345,2026-01-02,x\n"
                  '3,A"l,555,12345,2026-01-02\n4,"Al"x,(555) 123-4567,1234,2026-01-02\n'
                  "5,Al,(555) 123-4567,12345,2026-01-02\n" '6,"Al,(555) 123-4567,12345,2026-01-02\n')
    # A file without one of the columns is reported; the others go on.
    with open(os.path.join(folder, "other.csv"), "w", newline="") as out:
        out.write("id;phone;zip;joined\n1;(555) 123-4567;12345;2026-01-02\n")


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cluster")
    scheduler_file = str(folder / "scheduler.json")
    # The workers import picmask as the tests do: the same PYTHONPATH (and,
    # in a sanitized build, the same preloaded runtime).
    env = dict(os.environ)
    started = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                 "--port", "0", "--no-dashboard", "--scheduler-file", scheduler_file],
                                cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=open(folder / "scheduler.log", "w"))]
    try:
        for _ in range(600):
            if os.path.exists(scheduler_file):
                break
            time.sleep(0.1)
        started.append(subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", scheduler_file,
             "--nworkers", "2", "--nthreads", "1", "--no-dashboard", "--local-directory", str(folder / "work")],
            cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=open(folder / "workers.log", "w")))
        client = distributed.Client(scheduler_file=scheduler_file, timeout=120)
        client.wait_for_workers(2, timeout=120)
        yield client
        client.close()
    finally:
        for process in reversed(started):
            process.terminate()
        for process in reversed(started):
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()


def test_a_dataset_of_csv_files_on_a_cluster(cluster, tmp_path, picmask_command):
    write_files(tmp_path)
    paths = sorted(glob.glob(str(tmp_path / "*.csv")))
    assert len(cluster.scheduler_info()["workers"]) == 2
    found = picmask.dask_csv.validate(str(tmp_path / "*.csv"), COLUMNS)
    # The work ran in the workers' processes, not here.
    assert found.processes and os.getpid() not in found.processes

    args = ["check", "--csv", *[option for name, source in COLUMNS.items() for option in ("-f", f"{name}={source}")]]
    counted = subprocess.run([picmask_command, *args, "--count", *paths], capture_output=True, text=True, timeout=120)
    assert counted.returncode == 2, counted.stderr
    expected = {}
    for line in counted.stdout.splitlines():
        if ": " in line:
            name, counts = line.split(": ")
            expected[name] = [int(part.split()[0]) for part in counts.split(", ")]
    assert {name: found.summary.loc[name].tolist() for name in COLUMNS} == expected
    # Counts alone: the same counts, and no failing rows made or sent.
    counted_only = picmask.dask_csv.validate(str(tmp_path / "*.csv"), COLUMNS, failing=False)
    assert counted_only.summary.equals(found.summary) and counted_only.failing.empty

    reported = subprocess.run([picmask_command, *args, "--json", *paths], capture_output=True, text=True, timeout=120)
    findings, malformed = set(), set()
    for line in reported.stdout.splitlines():
        item = json.loads(line)
        data = item["data"]
        if item["type"] == "finding":
            findings.add((data["path"]["text"], data["line"], data["name"]["text"], data["value"]["text"],
                          data["status"], data["column"] - 1, data["reason"]))
        elif item["type"] == "malformed":
            malformed.add((data["path"]["text"], data["line"], data["message"]))
    assert set(found.failing.itertuples(index=False, name=None)) == findings
    assert len(findings) > 1000
    assert set(found.malformed.itertuples(index=False, name=None)) == malformed
    assert len(malformed) == 5
    # The file without the columns: the command's words, after its path.
    other = str(tmp_path / "other.csv")
    assert found.errors.values.tolist() == [[other, reported.stderr.strip().removeprefix("picmask: ")]]
    assert "no column 'phone'" in found.errors["message"][0]

    # Files cut in byte ranges of a few KiB, a task each (cuts inside quoted
    # line ends, doubled quotes and records): the same answers.
    ranged = picmask.dask_csv.validate(str(tmp_path / "*.csv"), COLUMNS, blocksize=4096)
    assert ranged.summary.equals(found.summary)
    assert ranged.failing.equals(found.failing)
    assert set(ranged.malformed.itertuples(index=False, name=None)) == malformed
    assert ranged.errors.equals(found.errors)


def test_the_accessor_on_a_fresh_worker(cluster):
    """A function of the user's own that uses Series.picmask without importing picmask."""
    def statuses(values):
        import pandas
        return pandas.Series(values).picmask.check("#####").tolist()

    # Fresh workers have not imported picmask: pandas knows no accessor there.
    cluster.restart()
    with pytest.raises(AttributeError, match="picmask"):
        cluster.submit(statuses, ["12345"], pure=False).result()
    picmask.dask_csv.register_accessor(cluster)
    assert cluster.submit(statuses, ["12345", "1234"], pure=False).result() == ["complete", "incomplete"]
    # Workers that start later import it too.
    cluster.restart()
    assert cluster.submit(statuses, ["1234x"], pure=False).result() == ["refused"]


def test_byte_ranges_join_or_the_file_is_read_whole(tmp_path, picmask_command):
    """Each range begins where the one before it ended, when the quotes before
    it are counted right; a stray quote breaks the count, and the file is
    then read whole, with the command's answers still."""
    rows = ["id,name,phone"] + [f'{index},"two\nlines",(555) 123-4567' for index in range(400)]
    good = tmp_path / "good.csv"
    good.write_text("\n".join(rows) + "\n", newline="")
    stray = tmp_path / "stray.csv"
    stray.write_text("\n".join(rows[:3] + ['9,A"l,(555) 12'] + rows[3:]) + "\n", newline="")
    pictures = {"phone": picmask.Picture("(###) ###-####")}

    def ranges(path):
        cuts = picmask.dask_csv._ranges(str(path), 1000)
        in_quotes, lines, answers = False, 0, []
        for start, end in cuts:
            answers.append(picmask.dask_csv.validate_file(str(path), pictures, byte_range=(start, end, in_quotes, lines)))
            odd, feeds = picmask.dask_csv.scan_range(str(path), start, end)
            in_quotes, lines = in_quotes != odd, lines + feeds
        return answers, cuts[-1][1]

    answers, size = ranges(good)
    assert len(answers) > 10
    joined = picmask.dask_csv._joined(str(good), answers, size)
    assert joined["counts"] == picmask.dask_csv.validate_file(str(good), pictures)["counts"] == {"phone": [400, 0, 0]}
    answers, size = ranges(stray)
    assert picmask.dask_csv._joined(str(stray), answers, size) is None

    found = picmask.dask_csv.validate([str(good), str(stray)], {"phone": "(###) ###-####"}, blocksize=1000)
    counted = subprocess.run([picmask_command, "check", "--csv", "--count", "-f", "phone=(###) ###-####", str(good),
                              str(stray)], capture_output=True, text=True, timeout=60)
    assert "phone: %d complete, %d incomplete, %d refused" % tuple(found.summary.loc["phone"].tolist()) in (
        counted.stdout.splitlines())
    assert found.malformed.values.tolist() == [[str(stray), 6, "a quote inside unquoted field 2 (quote the field and double the quote)"]]
