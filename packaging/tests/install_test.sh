#!/usr/bin/env bash
# make install PREFIX=...: everything a user gets from a clone, installed into
# a prefix of their own and used from there with nothing else on the paths.
#   install_test.sh CMAKE BUILD_DIR SCRATCH_DIR
set -euo pipefail
cmake=$1 build=$2 scratch=$3
prefix=$scratch/home/.local
rm -rf "$scratch"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install_test: $*" >&2; exit 1; }
for file in bin/picmask bin/picmask-tester include/picmask/picture.h include/picmask/value.h \
            lib/pkgconfig/picmask.pc lib/cmake/picmask/picmaskConfig.cmake share/picmask/cookbook.txt \
            share/man/man1/picmask.1.gz share/man/man1/picmask-tester.1.gz share/bash-completion/completions/picmask; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
# The installed program finds the installed cookbook, wherever the prefix is.
moved=$scratch/moved
mv "$prefix" "$moved"
out=$(env -u PICMASK_COOKBOOK "$moved/bin/picmask" check -p zip-us <<< '12345-6789') || fail "the cookbook is not found: $out"
grep -q 'picmask(1)\|PICMASK' <(gzip -dc "$moved/share/man/man1/picmask.1.gz") || fail "no manual page"
echo "install_test: installed into $prefix and used from $moved"
