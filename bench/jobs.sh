#!/usr/bin/env bash
# picmask check --count with 1, 2 and 4 threads on LINES distinct phone numbers
# (default 10,000,000) in one file: the median of RUNS runs (default 5) each,
# the same counts every time.
#   bench/jobs.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build-bench}
picmask="$build/tools/picmask"
lines=${LINES:-10000000}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/phones.txt"
/usr/bin/python3 - "$lines" "$file" <<'PYTHON'
import random, sys
count, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(5)
with open(path, "w") as out:
    chunk = []
    for _ in range(count):
        d = "%010d" % rng.randrange(10**10)
        roll = rng.random()
        chunk.append(f"({d[:3]}) {d[3:6]}-{d[6:]}" if roll < 0.6 else
                     f"{d[:3]}-{d[3:6]}-{d[6:]}" if roll < 0.8 else f"({d[:3]}) {d[3:6]}-{d[6:8]}")
        if len(chunk) == 100000:
            out.write("\n".join(chunk) + "\n")
            chunk = []
    out.write("".join(line + "\n" for line in chunk))
PYTHON
cat "$file" >/dev/null
seconds() {
    local times=() start end
    for ((run = 0; run < runs; run++)); do
        start=$(date +%s%N)
        "$picmask" check --count -j "$1" '(###) ###-####' "$file" >"$work/out.$1" || [ $? -eq 1 ]
        end=$(date +%s%N)
        times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" | awk '{ printf "%.3f", $1 / 1e9 }'
}
one=$(seconds 1)
echo "picmask check --count -j N on $lines lines ($(wc -c <"$file") bytes), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg):"
printf '| threads | seconds | one thread / it |\n|---|---|---|\n| 1 | %s | 1.0 |\n' "$one"
for jobs in 2 4; do
    time=$(seconds "$jobs")
    cmp -s "$work/out.1" "$work/out.$jobs" || { echo "bench/jobs.sh: -j $jobs counted otherwise" >&2; exit 2; }
    awk -v j="$jobs" -v t="$time" -v o="$one" 'BEGIN { printf "| %d | %.3f | %.2f |\n", j, t, o / t }'
done
