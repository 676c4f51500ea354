#!/usr/bin/env bash
# Runs the benchmarks of a build and prints the comparison table.
#
#   bench/run.sh [BUILD_DIR] [picmask-bench flags...]
#
# First the whole-process comparison: for every workload a generated file of
# VALUES values (default a million) is checked by "picmask check --count" and by
# "grep -cEx" with the equivalent expression, the median of three runs each,
# and the counts must agree. Then picmask-bench runs the in-process benchmarks (their
# runs go to BUILD_DIR/bench/benchmarks.log) and prints the table with both.
set -euo pipefail

build=${1:-build-bench}
[ $# -gt 0 ] && shift
values=${VALUES:-1000000}
bench="$build/bench/picmask-bench"
picmask="$build/tools/picmask"

if [ ! -x "$bench" ]; then
    echo "bench/run.sh: $bench is missing; build with -DPICMASK_BUILD_BENCHMARKS=ON" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/process.txt"
: >"$results"

now_ns() { date +%s%N; }

# The median wall time of three runs of the command, in seconds; its standard
# output (the same every run) is left in $work/out.
median_of_three() {
    local start end status times=()
    for _ in 1 2 3; do
        start=$(now_ns)
        status=0
        "$@" >"$work/out" 2>"$work/err" || status=$?
        end=$(now_ns)
        # picmask check and grep -c exit 1 when some (or no) lines do not match.
        if [ "$status" -gt 1 ]; then
            echo "bench/run.sh: '$*' failed with status $status:" >&2
            cat "$work/err" >&2
            exit 2
        fi
        times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 2p | awk '{ printf "%.6f", $1 / 1e9 }'
}

# The number of complete values in what "picmask check --count" printed
# ("C complete, I incomplete, R refused").
picmask_complete_count() {
    sed -n 's/^\([0-9][0-9]*\) complete.*/\1/p' "$work/out" | head -n 1
}

if [ -x "$picmask" ]; then
    echo "Whole-process comparison on $values values per workload:" \
        "'$picmask check --count' against 'grep -cEx' ($(grep --version | head -n 1))"
    while IFS=$'\t' read -r name picture regex; do
        file="$work/$name.txt"
        "$bench" --picmask_values="$name" --picmask_count="$values" >"$file" 2>"$work/expected"
        expected=$(sed -n 's/^complete \([0-9]*\)$/\1/p' "$work/expected")
        bytes=$(wc -c <"$file")
        # Read the file once so that the first timed run does not pay for the disk.
        cat "$file" >/dev/null

        picmask_seconds=$(median_of_three "$picmask" check --count "$picture" "$file")
        picmask_count=$(picmask_complete_count)
        grep_seconds=$(median_of_three env LC_ALL=C grep -cEx "$regex" "$file")
        grep_count=$(head -n 1 "$work/out")
        rm -f "$file"

        if [ "$picmask_count" != "$expected" ] || [ "$grep_count" != "$expected" ]; then
            echo "bench/run.sh: $name: the counts disagree: expected $expected complete," \
                "picmask check says '${picmask_count}', grep says '${grep_count}'" >&2
            exit 2
        fi
        printf '%s %s %s %s %s %s\n' "$name" "$picmask_seconds" "$grep_seconds" "$bytes" "$values" \
            "$expected" >>"$results"
        printf '  %-16s %9s bytes  picmask check %.3f s  grep %.3f s  (%s complete)\n' \
            "$name" "$bytes" "$picmask_seconds" "$grep_seconds" "$expected"
    done < <("$bench" --picmask_list)
    process=(--picmask_process="$results")
else
    echo "bench/run.sh: $picmask is missing: the whole-process comparison with grep is skipped"
    process=()
fi

# Five repetitions of each benchmark; the tables give the median. Later flags
# override.
log="$build/bench/benchmarks.log"
"$bench" --benchmark_color=false --benchmark_repetitions=5 --picmask_log="$log" "${process[@]}" "$@"
