"""Builds picmask for Python with the project's own CMake build, offline, from
what Debian ships (python3-pybind11, python3-setuptools, python3-wheel):

    python3 -m venv --system-site-packages .venv && .venv/bin/pip install ./python
    pip wheel --no-deps ./python -w dist

There is no pyproject.toml on purpose: pip then builds with the setuptools
already installed, where an isolated build would fetch its own from an
index that may not be reachable.
"""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent


def version():
    for line in (TOP / "CMakeLists.txt").read_text().splitlines():
        if line.startswith("project(picmask VERSION "):
            return line.split()[2]
    raise RuntimeError("no version in CMakeLists.txt")


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    """Configures the project for this interpreter, builds picmask._picmask and
    puts it where setuptools packs the extension."""

    def build_extension(self, extension):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("JOBS") or str(os.cpu_count() or 2)
        subprocess.run(["cmake", "-S", str(TOP), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DPICMASK_BUILD_TESTS=OFF", "-DPICMASK_BUILD_PROGRAMS=OFF", "-DPICMASK_INSTALL=OFF",
                        "-DPICMASK_QT=OFF", "-DPICMASK_POSTGRES=OFF", "-DPICMASK_PYTHON=ON",
                        "-DCMAKE_POSITION_INDEPENDENT_CODE=ON", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "picmask_python", "-j", jobs], check=True)
        built = next((build / "python" / "picmask").glob("_picmask*.so"))
        target = pathlib.Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="picmask",
    version=version(),
    description="Check, format and type text against input-mask pictures",
    long_description=(HERE / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    license="MIT",
    packages=["picmask"],
    ext_modules=[CMakeExtension("picmask._picmask")],
    cmdclass={"build_ext": BuildWithCMake},
    python_requires=">=3.8",
    extras_require={"pandas": ["pandas", "numpy"], "dask": ["dask", "distributed"]},
    zip_safe=False,
)
