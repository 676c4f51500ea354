#!/usr/bin/env python3
"""Gives the packages CPack made the control fields it cannot write, as
Debian's own tools write them: Multi-Arch: same for the libraries and their
-dev packages (and their debug symbols), and for each -dbgsym package the
build IDs it holds and Auto-Built-Package: debug-symbols.
    finish_packages.py BUILD_DIR"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Installable for several architectures at once: the libraries and what builds against them.
MULTI_ARCH_SAME = re.compile(r"^lib.*")


def control_fields(text):
    fields = []
    for line in text.splitlines():
        if line[:1] in (" ", "\t") and fields:
            fields[-1][1] += "\n" + line
        elif line:
            name, _, value = line.partition(":")
            fields.append([name, value.strip()])
    return fields


def build_ids(root):
    ids = []
    for path in glob.glob(os.path.join(root, "usr", "lib", "debug", ".build-id", "*", "*.debug")):
        ids.append(os.path.basename(os.path.dirname(path)) + os.path.basename(path)[:-len(".debug")])
    return sorted(ids)


def finish(deb):
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "root")
        subprocess.run(["dpkg-deb", "-R", deb, root], check=True)
        control = os.path.join(root, "DEBIAN", "control")
        with open(control, encoding="utf-8") as text:
            fields = control_fields(text.read())
        names = dict(fields)
        package = names["Package"]
        base = package[:-len("-dbgsym")] if package.endswith("-dbgsym") else package
        extra = []
        if MULTI_ARCH_SAME.match(base):
            extra.append(["Multi-Arch", "same"])
        if package.endswith("-dbgsym"):
            extra += [["Auto-Built-Package", "debug-symbols"], ["Build-Ids", " ".join(build_ids(root))]]
        fields = [field for field in fields if field[0] not in dict(extra)] + extra
        with open(control, "w", encoding="utf-8") as text:
            text.write("".join(f"{name}: {value}\n" for name, value in fields))
        rebuilt = os.path.join(scratch, "rebuilt.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", root, rebuilt], check=True, stdout=subprocess.DEVNULL)
        shutil.move(rebuilt, deb)


def main():
    debs = glob.glob(os.path.join(sys.argv[1], "*.deb"))
    if not debs:
        raise SystemExit(f"{sys.argv[0]}: no packages in {sys.argv[1]}")
    for deb in debs:
        finish(deb)


if __name__ == "__main__":
    main()
