#!/usr/bin/env bash
# Installs what a door of picmask needs and a fresh machine lacks, from Debian's
# packages (apt-get, after apt-get update) and, for the web door, from npm
# (npm ci with the lockfile). Installs nothing that is already there.
#   ./setup.sh DOOR...      DOOR: qt, postgres, web, package, regex, csv, python, or all
set -u

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Installs the Debian packages of the list that are missing; false when one
# of them could not be had.
need_packages() {
    local missing=() package
    for package in "$@"; do
        installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "setup.sh: no apt-get; missing: ${missing[*]}" >&2
        return 1
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "setup.sh: not root and no sudo; missing: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo -n)
    fi
    echo "setup.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Another install may hold the lock for a while; wait for it.
    local apt=("${sudo[@]}" apt-get -q -o DPkg::Lock::Timeout=600)
    "${apt[@]}" update || echo "setup.sh: apt-get update failed; trying the old lists" >&2
    "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}

# Installs a folder's npm packages from its lockfile, unless they are there.
npm_ci() {
    if [ ! -f "$1/node_modules/.package-lock.json" ] ||
       [ "$1/package-lock.json" -nt "$1/node_modules/.package-lock.json" ]; then
        (cd "$1" && npm ci --no-audit --no-fund)
    fi
}

status=0
[ "${1:-}" = all ] && set -- qt postgres web package regex csv python
for door in "$@"; do
    case $door in
        # Each door adds its case here: DOOR) need_packages ... || status=1 ;;
        postgres) need_packages postgresql-15 postgresql-server-dev-15 make g++ cmake ninja-build python3 || status=1 ;;
        # Qt 6 widgets and QTest; a font for the offscreen screenshots.
        qt) need_packages qt6-base-dev fonts-dejavu-core || status=1 ;;
        # The Debian packages and their tests: cpack's dependency lists, man
        # pages rendered by man and groff, bash completion, lintian, gdb for
        # the debug symbols, and what the Qt and PostgreSQL packages build on.
        package) need_packages dpkg-dev groff-base man-db bash-completion lintian gdb \
                     qt6-base-dev postgresql-15 postgresql-server-dev-15 || status=1 ;;
        # The exported expressions are run by PCRE2 in the tests.
        regex) need_packages libpcre2-dev pkg-config || status=1 ;;
        web)
            # Debian's Emscripten, Chromium for the browser tests, npm for
            # puppeteer-core and TypeScript from the lockfile.
            need_packages cmake ninja-build emscripten node-acorn nodejs chromium || status=1
            # Some builds of nodejs bring npm along and conflict with Debian's.
            command -v npm >/dev/null 2>&1 || need_packages npm || status=1
            npm_ci "$(dirname "$0")/web" || status=1 ;;
        # picmask for Python: pybind11, and pandas, Dask, jsonschema and pytest for the
        # tests, all for Debian's own python3.
        python) need_packages python3 python3-dev python3-pybind11 pybind11-dev python3-pytest python3-pandas \
                    python3-numpy python3-dask python3-distributed python3-pip python3-venv python3-wheel \
                    python3-setuptools python3-jsonschema || status=1 ;;
        # npm, which brings the csv-spectrum files the CSV reader is tested
        # against into the build folder, from the lockfile.
        csv)
            command -v npm >/dev/null 2>&1 || need_packages nodejs npm || status=1 ;;
        *) echo "setup.sh: unknown door '$door'" >&2; status=2 ;;
    esac
done
exit $status
