#!/usr/bin/env bash
# Installs what the benchmarks need from Debian's packages when it is missing:
# Google Benchmark (required), pkg-config, and the regular-expression
# libraries PCRE2, RE2 and Hyperscan that the benchmarks compare against, and Miller for
# the CSV comparison (optional).
# Never fails on a failed install: without PCRE2 or RE2 the build skips those
# peers and says so; without Google Benchmark the build itself stops.
set -u

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for package in libbenchmark-dev pkg-config libpcre2-dev libre2-dev libhyperscan-dev miller; do
    installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "bench/setup.sh: every package is present"
    exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
    echo "bench/setup.sh: no apt-get; missing: ${missing[*]} (the peers without their library are skipped)"
    exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo=(sudo -n)
    else
        echo "bench/setup.sh: not root and no sudo; missing: ${missing[*]} (the peers without their library are skipped)"
        exit 0
    fi
fi

echo "bench/setup.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -q; then
    echo "bench/setup.sh: apt-get update failed (offline?); trying the install from the old lists"
fi
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    # One at a time, so that one package that cannot be had does not keep out the others.
    for package in "${missing[@]}"; do
        "${sudo[@]}" apt-get install -y -q --no-install-recommends "$package" ||
            echo "bench/setup.sh: could not install $package"
    done
fi
for package in libpcre2-dev libre2-dev libhyperscan-dev miller; do
    installed "$package" || echo "bench/setup.sh: $package is missing: that peer is skipped"
done
installed libbenchmark-dev || echo "bench/setup.sh: libbenchmark-dev is missing: the benchmarks cannot be built"
exit 0
