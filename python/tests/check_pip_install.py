#!/usr/bin/env python3
"""pip install ./python as a user would, offline (no index is reachable),
into a scratch virtual environment that sees Debian's packages, and a wheel
of it; the installed module then checks a value."""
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
        # setup.py builds the project around it: the rest of the tree, linked.
        top = os.path.dirname(os.path.abspath(ARGS.source))
        for name in os.listdir(top):
            if name != "python" and not name.startswith(("build", ".")):
                os.symlink(os.path.join(top, name), os.path.join(ARGS.work, name))

    def test_pip_install_into_a_virtual_environment(self):
        venv = os.path.join(ARGS.work, "venv")
        run([sys.executable, "-m", "venv", "--system-site-packages", venv])
        python = os.path.join(venv, "bin", "python")
        run([python, "-m", "pip", "install", self.source])
        out = run([python, "-c", "import picmask, os; print(picmask.__file__.startswith(os.environ['VIRTUAL_ENV'] if 'VIRTUAL_ENV' in os.environ else '" + venv + "'));"
                   "print(picmask.Picture('(###) ###-####').format('5551234567').text)"])
        self.assertEqual(out.splitlines(), ["True", "(555) 123-4567"])

    def test_a_wheel_builds(self):
        wheels = os.path.join(ARGS.work, "wheels")
        run([sys.executable, "-m", "pip", "wheel", "--no-deps", "-w", wheels, self.source])
        built = glob.glob(os.path.join(wheels, "picmask-*.whl"))
        self.assertEqual(len(built), 1, built)
        listing = run([sys.executable, "-m", "zipfile", "-l", built[0]])
        for name in ("picmask/__init__.py", "picmask/_pandas.py", "picmask/dask_csv.py", "picmask/_picmask"):
            self.assertIn(name, listing)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    ARGS = parser.parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=1)
