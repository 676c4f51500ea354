#!/usr/bin/env bash
# Instructions per check and per byte of picmask::Checker::Check, counted by
# callgrind (valgrind) on a Release build: for each value, the instructions
# inside Check in a run of 2000 checks less those of a run of 1000, over 1000.
#
#   bench/instructions.sh [BUILD_DIR]     (default build-bench)
set -euo pipefail

build=${1:-build-bench}
program="$build/bench/picmask-bench-instructions"
if [ ! -x "$program" ]; then
    echo "$0: $program is missing; build with -DPICMASK_BUILD_BENCHMARKS=ON" >&2
    exit 2
fi
if ! command -v valgrind >/dev/null 2>&1; then
    echo "$0: valgrind is missing (apt-get install valgrind)" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions inside Check for a number of repetitions.
count() {
    local picture=$1 value=$2 repetitions=$3 out="$work/callgrind.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" \
        --toggle-collect='picmask::Checker::Check(char const*, unsigned long)' \
        "$program" "$picture" "$value" "$repetitions" >/dev/null 2>"$work/log"
    sed -n 's/^summary: *//p; s/^totals: *//p' "$out" | head -n 1 | awk '{ print $1 }'
}

printf '| picture | value | bytes | instructions per check | per byte |\n'
printf '|---|---|---|---|---|\n'
while IFS=$'\t' read -r picture value; do
    fewer=$(count "$picture" "$value" 1000)
    more=$(count "$picture" "$value" 2000)
    length=${#value}
    awk -v p="$picture" -v v="$value" -v n="$length" -v a="$fewer" -v b="$more" 'BEGIN {
        per = (b - a) / 1000
        printf "| `%s` | `%s` | %d | %.1f | %.2f |\n", p, v, n, per, per / n
    }'
done <<'CASES'
(###) ###-####	(555) 123-4567
*#	1234567890123456789012345678901234567890
*#	12345678901234567890123456789012345678901234567890123456789012345678901234567890
*{#,?}	a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8s9T0
*{#,?}	a1B2c3D4
[(###)]###-####	(555)123-4567
*{*{*#-}:}	12-345-:6-:
{Mon,T{ue,hu},Wed,Fri,S{at,un}}	Thu
CASES
