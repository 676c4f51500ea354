"""The build backend of picmask for Python (PEP 517): builds the extension
with the project's own CMake build and packs the wheel itself, so that
`pip install ./python` needs nothing from an index and nothing installed
but CMake, a C++ compiler, pybind11's CMake package (Debian's pybind11-dev)
and the interpreter's headers, for any CPython 3.8 or later. Everything it
builds goes to a scratch folder, none into the source tree.
"""
import base64
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

HERE = pathlib.Path(__file__).resolve().parent.parent  # python/
TOP = HERE.parent
PACKAGE_FILES = ["__init__.py", "_pandas.py", "dask_csv.py", "_picmask.pyi", "py.typed"]
SUMMARY = "Check, format and type text against input-mask pictures"
EXTRAS = {"pandas": ["pandas", "numpy"], "dask": ["dask", "distributed"]}


def version():
    for line in (TOP / "CMakeLists.txt").read_text().splitlines():
        if line.startswith("project(picmask VERSION "):
            return line.split()[2]
    raise RuntimeError("no version in CMakeLists.txt")


def tag():
    """This interpreter's wheel tag, as pip matches it: cp311-cp311-linux_x86_64."""
    python = f"cp{sys.version_info[0]}{sys.version_info[1]}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{python}-{python}{sys.abiflags}-{platform}"


def metadata():
    lines = [
        "Metadata-Version: 2.1",
        "Name: picmask",
        f"Version: {version()}",
        f"Summary: {SUMMARY}",
        "License: MIT",
        "Requires-Python: >=3.8",
    ]
    for extra, requirements in EXTRAS.items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {name}; extra == "{extra}"' for name in requirements]
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + (HERE / "README.md").read_text(encoding="utf-8")


def dist_info():
    return f"picmask-{version()}.dist-info"


def write_metadata(directory):
    info = pathlib.Path(directory) / dist_info()
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(metadata(), encoding="utf-8")
    return info


def build_extension(scratch):
    """Configures the project for this interpreter and builds picmask._picmask."""
    build = pathlib.Path(scratch) / "cmake"
    jobs = os.environ.get("JOBS") or str(os.cpu_count() or 2)
    subprocess.run(["cmake", "-S", str(TOP), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                    "-DPICMASK_BUILD_TESTS=OFF", "-DPICMASK_BUILD_PROGRAMS=OFF", "-DPICMASK_INSTALL=OFF",
                    "-DPICMASK_QT=OFF", "-DPICMASK_POSTGRES=OFF", "-DPICMASK_PYTHON=ON",
                    "-DCMAKE_POSITION_INDEPENDENT_CODE=ON", f"-DPython_EXECUTABLE={sys.executable}"],
                   check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", str(build), "--target", "picmask_python", "-j", jobs],
                   check=True, stdout=sys.stderr)
    return next((build / "python" / "picmask").glob("_picmask*.so"))


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


# PEP 517 hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return write_metadata(metadata_directory).name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    scratch = tempfile.mkdtemp(prefix="picmask-python-build-")
    try:
        extension = build_extension(scratch)
        files = [(f"picmask/{name}", (HERE / "picmask" / name).read_bytes()) for name in PACKAGE_FILES]
        files.append((f"picmask/{extension.name}", extension.read_bytes()))
        wheel = f"Wheel-Version: 1.0\nGenerator: picmask_build\nRoot-Is-Purelib: false\nTag: {tag()}\n"
        info = dist_info()
        files += [(f"{info}/METADATA", metadata().encode()), (f"{info}/WHEEL", wheel.encode()),
                  (f"{info}/top_level.txt", b"picmask\n")]
        record = "\n".join([record_line(name, data) for name, data in files] + [f"{info}/RECORD,,"]) + "\n"
        files.append((f"{info}/RECORD", record.encode()))
        name = f"picmask-{version()}-{tag()}.whl"
        with zipfile.ZipFile(pathlib.Path(wheel_directory) / name, "w", zipfile.ZIP_DEFLATED) as archive:
            for path, data in files:
                entry = zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0))
                entry.external_attr = (0o755 if path.endswith(".so") else 0o644) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(entry, data)
        return name
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
