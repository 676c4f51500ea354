#!/bin/sh
# Builds the engine as WebAssembly into dist/ with Debian's Emscripten.
# Debian's package ships Emscripten's system libraries already built, in a
# frozen cache; set EM_CACHE to use a cache of your own, which the first
# build then fills (a few minutes).
#   JOBS   parallel compile jobs (default 2)
set -eu
cd "$(dirname "$0")"
if [ -z "${NODE_PATH:-}" ]; then
    # Debian's Emscripten finds its JavaScript tools among Debian's Node modules.
    acorn=$(dpkg -L node-acorn 2>/dev/null | grep '/acorn/package.json$' | head -n 1)
    NODE_PATH=$(dirname "$(dirname "$acorn")")
    export NODE_PATH
fi
if [ -n "${EM_CACHE:-}" ]; then
    # A cache of one's own may be filled (an empty value is false).
    export EM_FROZEN_CACHE=
    mkdir -p "$EM_CACHE"
fi
# Libraries missing from a cache are built on this many cores too.
export EMCC_CORES="${JOBS:-2}"
emcmake cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-2}"
# What npm pack takes: files readable by all and written by their owner, and the licence.
chmod 644 dist/picmask-engine.mjs dist/picmask-engine.wasm
cp ../LICENSE LICENSE
