#!/usr/bin/env python3
"""The Debian packages, unpacked into one scratch root and used from there as
a user would: the programs, man pages, completion, cookbook, debug symbols,
the libraries with their development files, and the PostgreSQL extension."""
import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
ROOT = None   # the scratch root every package is unpacked into
DEBS = {}     # package name: its .deb
ABI = LIBRARY = QT_LIBRARY = POSTGRESQL = None  # names that follow the version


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


def multiarch_libdir():
    return os.path.join(ROOT, "usr", "lib", checked(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).strip())


def environment(**extra):
    """A user's environment with only the scratch root's programs and
    libraries added (installed, they are on the system's own paths)."""
    env = dict(os.environ)
    env.pop("PICMASK_COOKBOOK", None)
    env["PATH"] = os.path.join(ROOT, "usr", "bin") + os.pathsep + env.get("PATH", "")
    env["LD_LIBRARY_PATH"] = multiarch_libdir()
    env.update(extra)
    return env


def setUpModule():
    global ROOT, DEBS, POSTGRESQL
    shutil.rmtree(ARGS.work_dir, ignore_errors=True)
    os.makedirs(ARGS.work_dir)
    ARGS.build_dir = os.path.join(ARGS.work_dir, "build")
    # A make of its own, not a part of the make that runs the tests.
    env = {key: value for key, value in os.environ.items()
           if key not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    checked(["make", "-C", ARGS.source_dir, "package", f"PACKAGE_BUILD={ARGS.build_dir}",
             f"PACKAGE_CMAKE_FLAGS={ARGS.package_flags}"], env=env, timeout=900)
    DEBS = {checked(["dpkg-deb", "-f", deb, "Package"]).strip(): deb
            for deb in glob.glob(os.path.join(ARGS.build_dir, "*.deb"))}
    [POSTGRESQL] = [name for name in DEBS if re.fullmatch(r"postgresql-\d+-picmask", name)]
    ARGS.pg_major = POSTGRESQL.split("-")[1]
    ROOT = os.path.join(ARGS.work_dir, "root")
    for deb in DEBS.values():
        checked(["dpkg", "-x", deb, ROOT])


def field(package, name):
    return checked(["dpkg-deb", "-f", DEBS[package], name]).strip()


def depends(package):
    """The Depends field as {package: version constraint}."""
    relations = {}
    for item in field(package, "Depends").split(", "):
        name, _, constraint = item.partition(" ")
        relations[name] = constraint
    return relations


def files_of(top):
    return sorted(os.path.relpath(os.path.join(path, name), top)
                  for path, _, names in os.walk(top) for name in names)


class Packages(unittest.TestCase):
    def test_the_packages_and_their_control_fields(self):
        arch = checked(["dpkg", "--print-architecture"]).strip()
        binaries = ["picmask", LIBRARY, POSTGRESQL, QT_LIBRARY, "python3-picmask"]
        self.assertEqual(sorted(DEBS), sorted(binaries + [name + "-dbgsym" for name in binaries]
                                              + ["libpicmask-dev", "libpicmask-qt-dev"]))
        version = f"{ARGS.version}-1"  # Debian's revision of the upstream version
        for package, deb in DEBS.items():
            with self.subTest(package=package):
                self.assertEqual(field(package, "Version"), version)
                self.assertEqual(field(package, "Architecture"), arch)
                self.assertEqual(field(package, "Maintainer"), ARGS.maintainer)
                self.assertEqual(os.path.basename(deb), f"{package}_{version}_{arch}.deb")
                # The libraries and what builds against them install for several architectures at once.
                multi_arch = "same" if package.startswith("lib") else "no"
                self.assertEqual(run(["dpkg-deb", "-f", deb, "Multi-Arch"]).stdout.decode().strip(), multi_arch)
                if package.endswith("-dbgsym"):
                    self.assertEqual(field(package, "Auto-Built-Package"), "debug-symbols")
                    held = sorted(os.path.basename(os.path.dirname(line.split()[5])) +
                                  os.path.basename(line.split()[5])[:-len(".debug")]
                                  for line in checked(["dpkg-deb", "-c", deb]).splitlines()
                                  if line.split()[5].endswith(".debug"))
                    self.assertEqual(field(package, "Build-Ids").split(), held)
                    self.assertTrue(held)
        # What links the library takes this version or a later one of the same ABI; a -dev
        # package and debug symbols go with their package's very version.
        exact, at_least = f"(= {version})", f"(>= {version})"
        self.assertEqual(depends("picmask")[LIBRARY], at_least)
        self.assertEqual(depends("libpicmask-dev"), {LIBRARY: exact})
        self.assertEqual(depends(POSTGRESQL)[f"postgresql-{ARGS.pg_major}"], "")
        self.assertEqual(depends(QT_LIBRARY)[LIBRARY], at_least)
        self.assertEqual(depends("libpicmask-qt-dev"),
                         {QT_LIBRARY: exact, "libpicmask-dev": exact, "qt6-base-dev": ""})
        self.assertEqual(depends("picmask-dbgsym"), {"picmask": exact})
        minor = sys.version_info[1]
        self.assertEqual({name: constraint for name, constraint in depends("python3-picmask").items()
                          if name == "python3"}, {"python3": f"(<< 3.{minor + 1})"})
        self.assertIn(f"python3 (>= 3.{minor}~)", field("python3-picmask", "Depends"))
        # Others depend on the library through its shlibs, at least this version.
        with tempfile.TemporaryDirectory() as control:
            checked(["dpkg-deb", "-e", DEBS[LIBRARY], control])
            with open(os.path.join(control, "shlibs"), encoding="utf-8") as shlibs:
                self.assertEqual(shlibs.read().strip(), f"libpicmask {ABI} {LIBRARY} {at_least}")
        # Only the Qt library's package needs Qt at run time.
        for package in ("picmask", LIBRARY, POSTGRESQL):
            self.assertFalse([name for name in depends(package) if "qt" in name], package)
        self.assertIn("libqt6widgets6", depends(QT_LIBRARY))
        self.assertEqual([field(package, "Section") for package in (LIBRARY, "libpicmask-dev", "picmask-dbgsym")],
                         ["libs", "libdevel", "debug"])

    def test_no_installed_file_holds_the_build_or_source_folder(self):
        # Reproducible: neither the programs, the libraries, the extension nor
        # their debug symbols name where they were built.
        folders = [os.path.realpath(ARGS.build_dir).encode(), os.path.realpath(ARGS.source_dir).encode()]
        holding = []
        for name in files_of(ROOT):
            path = os.path.join(ROOT, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as data:
                content = data.read()
            holding += [f"{name}: {folder.decode()}" for folder in folders if folder in content]
        self.assertEqual(holding, [])
        self.assertGreater(len(files_of(ROOT)), 20)

    def test_each_package_holds_its_share_of_what_cmake_installs(self):
        stage = os.path.join(ARGS.work_dir, "stage")
        checked([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", os.path.join(stage, "usr")])
        self.assertEqual(files_of(ROOT), files_of(stage))
        libdir = os.path.relpath(multiarch_libdir(), ROOT)
        holds = {
            "picmask": ["usr/bin/picmask", "usr/bin/picmask-tester", "usr/share/man/man1/picmask.1.gz",
                     "usr/share/man/man1/picmask-tester.1.gz", "usr/share/bash-completion/completions/picmask",
                     "usr/share/picmask/cookbook.txt"],
            LIBRARY: [f"{libdir}/libpicmask.so.{ARGS.version}", f"{libdir}/libpicmask.so.{ABI}"],
            "libpicmask-dev": ["usr/include/picmask/picture.h", "usr/include/picmask/field.h", f"{libdir}/libpicmask.so",
                            f"{libdir}/cmake/picmask/picmaskConfig.cmake", f"{libdir}/pkgconfig/picmask.pc"],
            POSTGRESQL: [f"usr/lib/postgresql/{ARGS.pg_major}/lib/picmask.so",
                         f"usr/share/postgresql/{ARGS.pg_major}/extension/picmask.control",
                         f"usr/share/postgresql/{ARGS.pg_major}/extension/picmask--0.1.sql"],
            QT_LIBRARY: [f"{libdir}/libpicmask-qt.so.{ABI}"],
            "libpicmask-qt-dev": ["usr/include/picmask/line_edit_binding.h", f"{libdir}/libpicmask-qt.so",
                               f"{libdir}/cmake/picmask/picmaskQtTargets.cmake"],
        }
        for package, wanted in holds.items():
            with self.subTest(package=package):
                contents = checked(["dpkg-deb", "-c", DEBS[package]])
                listed = [line.split()[5][2:] for line in contents.splitlines()]
                for path in wanted + [f"usr/share/doc/{package}/copyright",
                                      f"usr/share/doc/{package}/changelog.Debian.gz"]:
                    self.assertIn(path, listed)
        # The Qt demo is built for the screenshots, never installed.
        self.assertFalse([path for path in files_of(ROOT) if "demo" in path])

    def test_lintian_finds_no_error_or_warning(self):
        lintian = shutil.which("lintian")
        if lintian is None:
            self.fail("lintian is missing: ./setup.sh package installs it")
        done = run([lintian, "--fail-on", "error,warning", "--tag-display-limit", "0", *sorted(DEBS.values())])
        tags = [line for line in done.stdout.decode().splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual((done.returncode, tags), (0, []), done.stderr.decode())

    def test_documentation_is_compressed_and_links_only_what_is_shipped(self):
        doc = os.path.join(ROOT, "usr", "share", "doc")
        large = [name for name in files_of(doc) if not name.endswith(".gz") and
                 os.path.getsize(os.path.join(doc, name)) > 4096]
        self.assertEqual(large, [])
        with gzip.open(os.path.join(doc, "picmask", "README.md.gz"), "rt", encoding="utf-8") as text:
            readme = text.read()
        self.assertIn("picmask check", readme)
        # Links to the web stay; none points into a source tree the package lacks.
        self.assertEqual([target for target in re.findall(r"\]\(([^)]*)\)", readme)
                          if not target.startswith(("http://", "https://"))], [])

    def test_copyright_states_the_licence(self):
        with open(os.path.join(ARGS.source_dir, "LICENSE"), encoding="utf-8") as text:
            licence = text.read()
        for package in DEBS:
            # A debug package's documentation is its package's, through a link.
            if package.endswith("-dbgsym"):
                self.assertEqual(os.readlink(os.path.join(ROOT, "usr", "share", "doc", package)),
                                 package[:-len("-dbgsym")])
                continue
            with open(os.path.join(ROOT, "usr", "share", "doc", package, "copyright"), encoding="utf-8") as text:
                copyright = text.read()
            self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
            self.assertIn("\nLicense: MIT\n", copyright)
            self.assertIn("Copyright: 2026 The picmask authors\n", copyright)
            # The licence's words, as Debian indents them.
            for line in licence.splitlines()[4:]:
                self.assertIn(" " + line if line else " .", copyright.splitlines())

    def test_binaries_are_stripped_and_gdb_finds_their_symbols(self):
        gdb = shutil.which("gdb")
        if gdb is None:
            self.fail("gdb is missing: ./setup.sh package installs it")
        debug = os.path.join(ROOT, "usr", "lib", "debug")
        for binary, function in (("usr/bin/picmask", "main"),
                                 (f"{os.path.relpath(multiarch_libdir(), ROOT)}/libpicmask.so.{ARGS.version}",
                                  "picmask::CheckValue"),
                                 (f"usr/lib/postgresql/{ARGS.pg_major}/lib/picmask.so", "picmask_check")):
            with self.subTest(binary=binary):
                path = os.path.join(ROOT, binary)
                sections = checked(["readelf", "-S", "-W", path])
                self.assertNotIn(".debug_info", sections)
                self.assertNotIn(".symtab", sections)
                done = checked([gdb, "-batch", "-nx", "-iex", f"set debug-file-directory {debug}",
                                "-ex", f"info line {function}", path])
                self.assertRegex(done, r'Line \d+ of "[^"]+\.cpp"')


class Python(unittest.TestCase):
    def test_the_module_imports_from_the_unpacked_package(self):
        # Debian's python3, with only the unpacked package's folder added.
        env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "usr", "lib", "python3", "dist-packages"),
                   LD_LIBRARY_PATH=multiarch_libdir())
        env.pop("LD_PRELOAD", None)
        out = checked(["/usr/bin/python3", "-c",
                       "import picmask, pandas; print(picmask.__file__); "
                       "print(picmask.Picture('(###) ###-####').format('5551234567').text); "
                       "print(list(pandas.Series(['(555) 123-4567', '555']).picmask.check('(###) ###-####')))"],
                      env=env)
        self.assertEqual(out.splitlines(), [os.path.join(ROOT, "usr/lib/python3/dist-packages/picmask/__init__.py"),
                                            "(555) 123-4567", "['complete', 'refused']"])


class Installed(unittest.TestCase):
    def picmask(self, *args, stdin=b"", env=None):
        done = run(["picmask", *args], input=stdin, stdin=None, env=env or environment())
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_version_and_the_tester(self):
        self.assertEqual(checked(["which", "picmask"], env=environment()).strip(),
                         os.path.join(ROOT, "usr", "bin", "picmask"))
        self.assertEqual(self.picmask("--version"), (0, f"picmask {ARGS.version}\n", ""))
        done = run(["picmask-tester"], input=b"##\n12\r\x1b", stdin=None, env=environment())
        self.assertEqual((done.returncode, done.stdout), (1, b"\nEnter picture >\n:12\nEnter picture >\n"))

    def test_the_installed_cookbook(self):
        cookbook = os.path.join(ROOT, "usr", "share", "picmask", "cookbook.txt")
        self.assertEqual(self.picmask("check", "-p", "phone-us", stdin=b"(555) 123-4567\n555-1234\n"),
                         (1, "<stdin>:2:1: expected '(', not '5'\n", ""))
        status, out, _ = self.picmask("--list-pictures")
        names = [line.split()[0] for line in out.splitlines() if not line.startswith(" ")]
        with open(cookbook) as text:
            self.assertEqual(names, [line[6:].strip() for line in text if line.startswith("name: ")])
        # The file it reads is its own installation's, wherever that is.
        with open(cookbook, "a") as text:
            text.write("\nname: scratch-only\npicture: ##\n")
        self.assertEqual(self.picmask("check", "-p", "scratch-only", stdin=b"12\n"), (0, "", ""))

    def test_man_finds_both_pages(self):
        man = os.path.join(ROOT, "usr", "share", "man")
        env = environment(MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
        for page, title in (("picmask", "picmask - check and format values"),
                            ("picmask-tester", "picmask-tester - type against an input-mask picture")):
            with self.subTest(page=page):
                done = run(["man", "--warnings", "-M", man, page], env=env)
                self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
                self.assertIn(title, " ".join(done.stdout.decode().split()))
        with gzip.open(os.path.join(man, "man1", "picmask.1.gz")) as page:
            self.assertIn(b"--picture-name".replace(b"-", b"\\-"), page.read())

    def test_bash_completion_loads_from_the_installed_directory(self):
        env = environment(XDG_DATA_DIRS=os.path.join(ROOT, "usr", "share") + ":/usr/share")
        done = run(["bash", "--norc", "--noprofile", "-i", ARGS.complete],
                   input=b"picmask \npicmask check -p zip\npicmask --vers\n", stdin=None, env=env)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(done.stdout.decode().splitlines(),
                         ["picmask \tcheck\tformat\texplain\tlint\tregex\thelp", "picmask check -p zip\tzip-us",
                          "picmask --vers\t--version"])

    def build_consumer(self, source, name, env=None):
        build = os.path.join(ARGS.work_dir, name)
        checked([ARGS.cmake, "-S", source, "-B", build, "-G", ARGS.generator,
                 f"-DCMAKE_CXX_COMPILER={ARGS.cxx}", f"-DCMAKE_PREFIX_PATH={ROOT}/usr",
                 f"-DCMAKE_CXX_FLAGS={ARGS.flags}", f"-DCMAKE_EXE_LINKER_FLAGS={ARGS.flags}"])
        with open(os.path.join(build, "CMakeCache.txt")) as text:
            cache = text.read()
        self.assertIn(f"picmask_DIR:PATH={ROOT}/usr/", cache)
        checked([ARGS.cmake, "--build", build])
        return checked([os.path.join(build, "consumer")], env=env or environment())

    def test_a_consumer_builds_with_find_package(self):
        self.assertEqual(self.build_consumer(ARGS.consumer, "consumer"), "(555) 123-4567\n")

    def test_a_qt_consumer_builds_with_find_package_components_qt(self):
        self.assertEqual(self.build_consumer(ARGS.qt_consumer, "qt-consumer",
                                             environment(QT_QPA_PLATFORM="offscreen")), "(555) \n")

    def test_a_consumer_builds_with_pkg_config(self):
        env = environment(PKG_CONFIG_SYSROOT_DIR=ROOT,
                          PKG_CONFIG_LIBDIR=os.path.join(multiarch_libdir(), "pkgconfig"))
        flags = checked(["pkg-config", "--cflags", "--libs", "picmask"], env=env).split()
        program = os.path.join(ARGS.work_dir, "pkg-config-consumer")
        checked([ARGS.cxx, "-std=c++17", *ARGS.flags.split(), *sorted(glob.glob(os.path.join(ARGS.consumer, "*.cpp"))),
                 "-o", program, *flags])
        self.assertEqual(checked([program], env=env), "(555) 123-4567\n")


class PostgreSQL(unittest.TestCase):
    """CREATE EXTENSION picmask in a server that sees only the package's files:
    the system's PostgreSQL copied into a root of its own with the
    extension's and the library's packages, where it finds its extensions
    and modules relative to its own programs. That root lies in the
    cluster's folder, which the server's user can reach wherever the build
    folder is."""

    @classmethod
    def setUpClass(cls):
        version = ARGS.pg_major
        cls.cluster = tempfile.mkdtemp(prefix="picmask-package-pg.")
        os.chmod(cls.cluster, 0o755)
        cls.root = os.path.join(cls.cluster, "root")
        for package in (POSTGRESQL, LIBRARY):
            checked(["dpkg", "-x", DEBS[package], cls.root])
        for part in (f"usr/lib/postgresql/{version}/bin", f"usr/lib/postgresql/{version}/lib",
                     f"usr/share/postgresql/{version}"):
            # The package's files, unpacked already, are kept (-n).
            checked(["cp", "-an", "--no-preserve=ownership", "/" + part + "/.", os.path.join(cls.root, part)])
        cls.bin = os.path.join(cls.root, f"usr/lib/postgresql/{version}/bin")
        cls.libdir = os.path.join(cls.root, os.path.relpath(multiarch_libdir(), ROOT))
        cls.as_server = []
        if os.getuid() == 0:  # the server refuses to run as root
            shutil.chown(cls.cluster, "nobody")
            cls.as_server = ["runuser", "-u", "nobody", "--"]
        cls.env = environment(LD_LIBRARY_PATH=cls.libdir)
        checked(cls.as_server + [os.path.join(cls.bin, "initdb"), "-D", f"{cls.cluster}/data", "-U", "picmask",
                                 "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"], env=cls.env, cwd=cls.cluster)
        checked(cls.as_server + [os.path.join(cls.bin, "pg_ctl"), "-D", f"{cls.cluster}/data", "-w",
                                 "-l", f"{cls.cluster}/server.log",
                                 "-o", f"-c listen_addresses='' -k {cls.cluster} -p 54329", "start"],
                env=cls.env, cwd=cls.cluster)

    @classmethod
    def tearDownClass(cls):
        run(cls.as_server + [os.path.join(cls.bin, "pg_ctl"), "-D", f"{cls.cluster}/data", "-m", "immediate",
                             "-w", "stop"], env=cls.env, cwd=cls.cluster)
        shutil.rmtree(cls.cluster, ignore_errors=True)

    def psql(self, *statements):
        commands = [item for statement in statements for item in ("-c", statement)]
        return checked(["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", self.cluster, "-p", "54329",
                        "-U", "picmask", "-d", "postgres", *commands], env=self.env)

    def test_create_extension_from_the_package(self):
        answers = self.psql("CREATE EXTENSION picmask",
                            "SELECT picmask_format('5551234567', '(###) ###-####'), picmask_check('555-1234', '(###) ###-####')",
                            "SELECT pg_read_file('/proc/self/maps')").split("\n", 1)
        self.assertEqual(answers[0], "(555) 123-4567|f")
        # The module this backend loaded is the package's, and so is libpicmask.
        self.assertIn(os.path.join(self.root, f"usr/lib/postgresql/{ARGS.pg_major}/lib/picmask.so"), answers[1])
        self.assertIn(os.path.join(self.libdir, f"libpicmask.so.{ARGS.version}"), answers[1])
        self.assertEqual(self.psql("SELECT extversion FROM pg_extension WHERE extname = 'picmask'"), "0.1\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("source-dir", "package-flags", "work-dir", "cmake", "generator", "cxx", "flags",
                   "consumer", "qt-consumer", "complete", "version", "abi-version", "maintainer"):
        parser.add_argument("--" + option, required=option not in ("flags", "package-flags"), default="")
    ARGS = parser.parse_args()
    ABI = ARGS.abi_version
    LIBRARY, QT_LIBRARY = f"libpicmask{ABI}", f"libpicmask-qt{ABI}"
    unittest.main(argv=sys.argv[:1], verbosity=1)
