#!/usr/bin/env python3
"""The Debian package, unpacked into a scratch root and used from there as a
user would: the programs, man pages, completion, cookbook and library."""
import argparse
import glob
import gzip
import os
import shutil
import subprocess
import sys
import unittest

ARGS = None
ROOT = None   # the scratch root the package is unpacked into
DEB = None


def run(command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("timeout", 300)
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.run(command, **kwargs)


def checked(command, **kwargs):
    done = run(command, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed ({done.returncode}):\n"
                             f"{done.stdout.decode()}{done.stderr.decode()}")
    return done.stdout.decode()


def environment(**extra):
    """A user's environment with only the scratch root's programs added."""
    env = dict(os.environ)
    env.pop("KPAT_COOKBOOK", None)
    env["PATH"] = os.path.join(ROOT, "usr", "bin") + os.pathsep + env.get("PATH", "")
    env.update(extra)
    return env


def setUpModule():
    global ROOT, DEB
    shutil.rmtree(ARGS.work_dir, ignore_errors=True)
    os.makedirs(ARGS.work_dir)
    ARGS.build_dir = os.path.join(ARGS.work_dir, "build")
    # A make of its own, not a part of the make that runs the tests.
    env = {key: value for key, value in os.environ.items()
           if key not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    checked(["make", "-C", ARGS.source_dir, "package", f"PACKAGE_BUILD={ARGS.build_dir}",
             f"PACKAGE_CMAKE_FLAGS={ARGS.package_flags}"], env=env, timeout=900)
    debs = glob.glob(os.path.join(ARGS.build_dir, "*.deb"))
    assert len(debs) == 1, debs
    DEB = debs[0]
    ROOT = os.path.join(ARGS.work_dir, "root")
    checked(["dpkg", "-x", DEB, ROOT])


class Package(unittest.TestCase):
    def field(self, name):
        return checked(["dpkg-deb", "-f", DEB, name]).strip()

    def test_control_fields(self):
        arch = checked(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(self.field("Package"), "kpat")
        self.assertEqual(self.field("Version"), ARGS.version)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertEqual(self.field("Maintainer"), ARGS.maintainer)
        self.assertEqual(os.path.basename(DEB), f"kpat_{ARGS.version}_{arch}.deb")
        depends = [item.split()[0] for item in self.field("Depends").split(", ")]
        for library in ("libc6", "libstdc++6"):
            self.assertIn(library, depends)

    def test_holds_everything_cmake_installs(self):
        stage = os.path.join(ARGS.work_dir, "stage")
        checked([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", os.path.join(stage, "usr")])
        def files(top):
            return sorted(os.path.relpath(os.path.join(path, name), top)
                          for path, _, names in os.walk(top) for name in names)
        installed = files(stage)
        self.assertEqual(files(ROOT), installed)
        for wanted in ("usr/bin/kpat", "usr/bin/kpat-tester", "usr/include/kpat/picture.h",
                       "usr/share/man/man1/kpat.1.gz", "usr/share/man/man1/kpat-tester.1.gz",
                       "usr/share/bash-completion/completions/kpat", "usr/share/kpat/cookbook.txt",
                       "usr/share/doc/kpat/copyright"):
            self.assertIn(wanted, installed)

    def test_lintian_finds_no_error_or_warning(self):
        lintian = shutil.which("lintian")
        if lintian is None:
            self.fail("lintian is missing: ./setup.sh package installs it")
        done = run([lintian, "--fail-on", "error,warning", "--tag-display-limit", "0", DEB])
        tags = [line for line in done.stdout.decode().splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual((done.returncode, tags), (0, []), done.stderr.decode())

    def test_copyright_states_the_licence(self):
        with open(os.path.join(ROOT, "usr", "share", "doc", "kpat", "copyright"), encoding="utf-8") as text:
            copyright = text.read()
        with open(os.path.join(ARGS.source_dir, "LICENSE"), encoding="utf-8") as text:
            licence = text.read()
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\nLicense: MIT\n", copyright)
        self.assertIn("Copyright: 2026 The kpat authors\n", copyright)
        # The licence's words, as Debian indents them.
        for line in licence.splitlines()[4:]:
            self.assertIn(" " + line if line else " .", copyright.splitlines())


class Installed(unittest.TestCase):
    def kpat(self, *args, stdin=b"", env=None):
        done = run(["kpat", *args], input=stdin, stdin=None, env=env or environment())
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_version_and_the_tester(self):
        self.assertEqual(checked(["which", "kpat"], env=environment()).strip(),
                         os.path.join(ROOT, "usr", "bin", "kpat"))
        self.assertEqual(self.kpat("--version"), (0, f"kpat {ARGS.version}\n", ""))
        done = run(["kpat-tester"], input=b"##\n12\r\x1b", stdin=None, env=environment())
        self.assertEqual((done.returncode, done.stdout), (1, b"\nEnter picture >\n:12\nEnter picture >\n"))

    def test_the_installed_cookbook(self):
        cookbook = os.path.join(ROOT, "usr", "share", "kpat", "cookbook.txt")
        self.assertEqual(self.kpat("check", "-p", "phone-us", stdin=b"(555) 123-4567\n555-1234\n"),
                         (1, "<stdin>:2:1: expected '(', not '5'\n", ""))
        status, out, _ = self.kpat("--list-pictures")
        names = [line.split()[0] for line in out.splitlines() if not line.startswith(" ")]
        with open(cookbook) as text:
            self.assertEqual(names, [line[6:].strip() for line in text if line.startswith("name: ")])
        # The file it reads is its own installation's, wherever that is.
        with open(cookbook, "a") as text:
            text.write("\nname: scratch-only\npicture: ##\n")
        self.assertEqual(self.kpat("check", "-p", "scratch-only", stdin=b"12\n"), (0, "", ""))

    def test_man_finds_both_pages(self):
        man = os.path.join(ROOT, "usr", "share", "man")
        env = environment(MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
        for page, title in (("kpat", "kpat - check and format values"),
                            ("kpat-tester", "kpat-tester - type against an input-mask picture")):
            with self.subTest(page=page):
                done = run(["man", "--warnings", "-M", man, page], env=env)
                self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
                self.assertIn(title, " ".join(done.stdout.decode().split()))
        with gzip.open(os.path.join(man, "man1", "kpat.1.gz")) as page:
            self.assertIn(b"--picture-name".replace(b"-", b"\\-"), page.read())

    def test_bash_completion_loads_from_the_installed_directory(self):
        env = environment(XDG_DATA_DIRS=os.path.join(ROOT, "usr", "share") + ":/usr/share")
        done = run(["bash", "--norc", "--noprofile", "-i", ARGS.complete],
                   input=b"kpat \nkpat check -p zip\nkpat --vers\n", stdin=None, env=env)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(done.stdout.decode().splitlines(),
                         ["kpat \tcheck\tformat\texplain\tlint\tregex\thelp", "kpat check -p zip\tzip-us",
                          "kpat --vers\t--version"])

    def test_a_consumer_builds_with_find_package(self):
        build = os.path.join(ARGS.work_dir, "consumer")
        checked([ARGS.cmake, "-S", ARGS.consumer, "-B", build, "-G", ARGS.generator,
                 f"-DCMAKE_CXX_COMPILER={ARGS.cxx}", f"-DCMAKE_PREFIX_PATH={ROOT}/usr",
                 f"-DCMAKE_CXX_FLAGS={ARGS.flags}", f"-DCMAKE_EXE_LINKER_FLAGS={ARGS.flags}"])
        cache = open(os.path.join(build, "CMakeCache.txt")).read()
        self.assertIn(f"kpat_DIR:PATH={ROOT}/usr/", cache)
        checked([ARGS.cmake, "--build", build])
        self.assertEqual(checked([os.path.join(build, "consumer")]), "(555) 123-4567\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("source-dir", "package-flags", "work-dir", "cmake", "generator", "cxx",
                   "flags", "consumer", "complete", "version", "maintainer"):
        parser.add_argument("--" + option, required=option != "flags", default="")
    ARGS = parser.parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=1)
