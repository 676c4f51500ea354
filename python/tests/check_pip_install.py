#!/usr/bin/env python3
"""pip install ./python as a user would, offline (no index is reachable):
into a scratch virtual environment that sees Debian's packages, into one of
the first python3 on PATH when that is another interpreter (a user's own),
and as a wheel; the installed module then formats a value, and the source
folder is left as it was."""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import unittest

ARGS = None


def run(command, **kwargs):
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    for name in ("PYTHONPATH", "LD_PRELOAD", "MAKEFLAGS", "MFLAGS", "MAKELEVEL"):
        env.pop(name, None)
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=900, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


class PipInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.work, ignore_errors=True)
        os.makedirs(ARGS.work)
        # The source folder as a user has it: no build of ours inside.
        cls.source = os.path.join(ARGS.work, "python")
        shutil.copytree(ARGS.source, cls.source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
        cls.listing = sorted(os.listdir(cls.source))
        # The backend builds the project around it: the rest of the tree, linked.
        top = os.path.dirname(os.path.abspath(ARGS.source))
        for name in os.listdir(top):
            if name != "python" and not name.startswith(("build", ".")):
                os.symlink(os.path.join(top, name), os.path.join(ARGS.work, name))

    def install_and_use(self, interpreter, venv, *venv_options):
        run([interpreter, "-m", "venv", *venv_options, venv])
        python = os.path.join(venv, "bin", "python")
        run([python, "-m", "pip", "install", self.source])
        out = run([python, "-c", f"import picmask; print(picmask.__file__.startswith({venv!r}));"
                   "print(picmask.Picture('(###) ###-####').format('5551234567').text)"])
        self.assertEqual(out.splitlines(), ["True", "(555) 123-4567"])
        self.assertEqual(sorted(os.listdir(self.source)), self.listing, "the build wrote into the source folder")

    def test_pip_install_into_a_virtual_environment(self):
        self.install_and_use(sys.executable, os.path.join(ARGS.work, "venv"), "--system-site-packages")

    def test_pip_install_with_the_first_python3_on_the_path(self):
        first = shutil.which("python3")
        if first is None or os.path.realpath(first) == os.path.realpath(sys.executable):
            self.skipTest("the first python3 on PATH is the one of the other test")
        # Its own environment, without Debian's packages: the build needs none from an index.
        self.install_and_use(first, os.path.join(ARGS.work, "venv-first"))

    def test_a_wheel_builds(self):
        wheels = os.path.join(ARGS.work, "wheels")
        run([sys.executable, "-m", "pip", "wheel", "--no-deps", "-w", wheels, self.source])
        built = glob.glob(os.path.join(wheels, "picmask-*.whl"))
        self.assertEqual(len(built), 1, built)
        listing = run([sys.executable, "-m", "zipfile", "-l", built[0]])
        for name in ("picmask/__init__.py", "picmask/_pandas.py", "picmask/dask_csv.py", "picmask/_picmask",
                     "picmask/_picmask.pyi", "picmask/py.typed"):
            self.assertIn(name, listing)
        self.assertEqual(sorted(os.listdir(self.source)), self.listing, "the build wrote into the source folder")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=1)
