#!/bin/sh
# Builds the engine as WebAssembly into dist/ with Debian's Emscripten.
#   EM_CACHE   Emscripten's cache of system libraries (default ~/.cache/kpat/emscripten);
#              the first build fills it, which takes a few minutes
#   JOBS       parallel compile jobs (default 2)
set -eu
cd "$(dirname "$0")"
if [ -z "${NODE_PATH:-}" ]; then
    # Debian's Emscripten finds its JavaScript tools among Debian's Node modules.
    acorn=$(dpkg -L node-acorn 2>/dev/null | grep '/acorn/package.json$' | head -n 1)
    NODE_PATH=$(dirname "$(dirname "$acorn")")
    export NODE_PATH
fi
export EM_CACHE="${EM_CACHE:-$HOME/.cache/kpat/emscripten}"
# Debian freezes its own cache; ours may be filled (an empty value is false).
export EM_FROZEN_CACHE=
# The system libraries are built on this many cores too.
export EMCC_CORES="${JOBS:-2}"
mkdir -p "$EM_CACHE"
emcmake cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-2}"
