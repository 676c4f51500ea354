#!/usr/bin/env python3
"""The README's first C++ example compiles as written and runs to status 0.

readme_example.py README CXX FLAGS INCLUDE_DIR LIBRARY WORK_DIR
"""
import os
import re
import shlex
import subprocess
import sys

readme, cxx, flags, include, library, work = sys.argv[1:7]
with open(readme, encoding="utf-8") as text:
    engine = text.read().split("## The engine", 1)[1]
program = re.search(r"```cpp\n(.*?)```", engine, re.S).group(1)
os.makedirs(work, exist_ok=True)
source = os.path.join(work, "readme_example.cpp")
binary = os.path.join(work, "readme_example")
with open(source, "w", encoding="utf-8") as out:
    out.write(program)
subprocess.run([cxx, *shlex.split(flags), "-std=c++17", "-Wall", "-Wextra", "-Werror", "-I", include,
                source, library, "-o", binary], check=True)
done = subprocess.run([binary], timeout=60,
                      env=dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(library)))
sys.exit(done.returncode)
