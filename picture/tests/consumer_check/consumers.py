#!/usr/bin/env python3
"""Builds an outside program against picmask the ways users do, and runs it.

    consumers.py MODE --build BUILD_DIR --source SOURCE_DIR --work WORK_DIR
                 --generator G --cxx CXX --flags FLAGS --version VERSION

MODE:
  package       find_package(picmask) against the build's installed files
  pkg-config    a plain compiler command with the flags of the installed picmask.pc
  subdirectory  add_subdirectory of the picmask sources, with picmask's developer
                settings left off (GoogleTest may not even be looked for)
  shared        picmask built again with BUILD_SHARED_LIBS=ON and installed: a
                versioned SONAME, only the public interface exported, used
                through find_package and pkg-config, and the installed picmask
                command finding the library beside it
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONSUMER = os.path.join(HERE, "consumer")
PUBLIC_NAMES = ("KPAT_PictureClass::", "picmask::")


def run(*command, env=None, capture=False):
    print("+", " ".join(command), flush=True)
    done = subprocess.run(command, env=env, text=True,
                          stdout=subprocess.PIPE if capture else None)
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}")
    return done.stdout


def fail(message):
    sys.exit("consumer check failed: " + message)


class Consumers:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.flags = args.flags.split()
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

    def configure(self, source, build, *definitions):
        run("cmake", "-S", source, "-B", build, "-G", self.args.generator,
            "-DCMAKE_CXX_COMPILER=" + self.args.cxx,
            "-DCMAKE_CXX_FLAGS=" + self.args.flags,
            "-DCMAKE_EXE_LINKER_FLAGS=" + self.args.flags,
            "-DCMAKE_SHARED_LINKER_FLAGS=" + self.args.flags, *definitions)
        run("cmake", "--build", build, "-j2")

    def install(self, build):
        prefix = os.path.join(self.work, "prefix")
        run("cmake", "--install", build, "--prefix", prefix)
        return prefix

    def run_consumer(self, program, env=None):
        out = run(program, env=env, capture=True)
        if out != "(555) 123-4567\n":
            fail(f"{program} printed {out!r}")

    def cmake_consumer(self, name, *definitions):
        build = os.path.join(self.work, name)
        self.configure(CONSUMER, build, *definitions)
        program = os.path.join(build, "consumer")
        self.run_consumer(program)
        return program

    def pkg_config_consumer(self, prefix):
        pc_files = glob.glob(os.path.join(prefix, "**", "pkgconfig", "picmask.pc"), recursive=True)
        if len(pc_files) != 1:
            fail(f"expected one installed picmask.pc, found {pc_files}")
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc_files[0]))
        version = run("pkg-config", "--modversion", "picmask", env=env, capture=True).strip()
        if version != self.args.version:
            fail(f"picmask.pc says version {version}, not {self.args.version}")
        named_prefix = run("pkg-config", "--variable=prefix", "picmask", env=env, capture=True).strip()
        if named_prefix != prefix:
            fail(f"picmask.pc names the prefix {named_prefix}, not the one installed to, {prefix}")
        cflags = run("pkg-config", "--cflags", "picmask", env=env, capture=True).split()
        libs = run("pkg-config", "--libs", "picmask", env=env, capture=True).split()
        program = os.path.join(self.work, "pkg-config-consumer")
        sources = [os.path.join(CONSUMER, name) for name in ("main.cpp", "values_beside_x11.cpp")]
        run(self.args.cxx, "-std=c++17", *self.flags, *cflags, *sources, "-o", program, *libs)
        # pkg-config names no run path: a shared libpicmask outside the system's
        # folders is found as users find it.
        libdir = run("pkg-config", "--variable=libdir", "picmask", env=env, capture=True).strip()
        self.run_consumer(program, env=dict(env, LD_LIBRARY_PATH=libdir))
        return program

    def package(self):
        prefix = self.install(self.args.build)
        self.cmake_consumer("package", "-DCMAKE_PREFIX_PATH=" + prefix)

    def pkg_config(self):
        if shutil.which("pkg-config") is None:
            print("pkg-config is not installed: skipped")
            sys.exit(77)
        self.pkg_config_consumer(self.install(self.args.build))

    def subdirectory(self):
        self.cmake_consumer("subdirectory", "-DPICMASK_SUBDIRECTORY=" + self.args.source,
                            "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON")

    def shared(self):
        build = os.path.join(self.work, "picmask-shared")
        self.configure(self.args.source, build, "-DBUILD_SHARED_LIBS=ON", "-DPICMASK_BUILD_TESTS=OFF",
                       "-DCMAKE_BUILD_TYPE=Debug")
        prefix = self.install(build)
        library = self.check_library(prefix)
        program = self.cmake_consumer("shared", "-DCMAKE_PREFIX_PATH=" + prefix)
        self.check_needs(program, library)
        if shutil.which("pkg-config") is not None:
            self.check_needs(self.pkg_config_consumer(prefix), library)
        out = run(os.path.join(prefix, "bin", "picmask"), "check", "--count", "###", capture=True)
        if out != "0 complete, 0 incomplete, 0 refused\n":
            fail(f"the installed picmask command printed {out!r}")

    def check_library(self, prefix):
        """The installed library's SONAME and exported symbols; returns its SONAME path."""
        major, minor = self.args.version.split(".")[:2]
        soname = f"libpicmask.so.{major}.{minor}" if major == "0" else f"libpicmask.so.{major}"
        found = glob.glob(os.path.join(prefix, "**", soname), recursive=True)
        if len(found) != 1:
            fail(f"expected one {soname} in {prefix}, found {found}")
        library = found[0]
        dynamic = run("readelf", "-d", library, capture=True)
        if f"Library soname: [{soname}]" not in dynamic:
            fail(f"{library} does not carry the SONAME {soname}:\n{dynamic}")
        exported = run("nm", "-DC", "--defined-only", library, capture=True).splitlines()
        names = [line.split(" ", 2)[2] for line in exported if line.count(" ") >= 2]
        private = [name for name in names if not name.startswith(PUBLIC_NAMES)]
        if private:
            fail("exported beside the public interface:\n  " + "\n  ".join(private))
        for expected in ("KPAT_PictureClass::ProcessLetter(", "picmask::CheckValue(",
                         "picmask::DiagnosePicture("):
            if not any(name.startswith(expected) for name in names):
                fail(f"{expected} is not exported; exported: {names}")
        return library

    def check_needs(self, program, library):
        needed = re.findall(r"\(NEEDED\).*\[(.*)\]", run("readelf", "-d", program, capture=True))
        if os.path.basename(library) not in needed:
            fail(f"{program} does not load {os.path.basename(library)}: it needs {needed}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["package", "pkg-config", "subdirectory", "shared"])
    for option in ("build", "source", "work", "generator", "cxx", "flags", "version"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    consumers = Consumers(args)
    getattr(consumers, args.mode.replace("-", "_"))()
    print(f"{args.mode}: the consumer builds and runs")


if __name__ == "__main__":
    main()
