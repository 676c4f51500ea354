#!/usr/bin/env bash
# The CSV comparison: a contacts export of ROWS records (default 10,000,000)
# with three checked columns, checked by 'picmask check --csv --count' (one
# thread and four), by Miller ('mlr --icsv put -q' with the equivalent
# regular expressions, counting the matches of each column) and by Python's
# csv module with re.fullmatch. The median of RUNS runs (default 3) each,
# but Miller, which takes minutes, runs MILLER_RUNS times (default 1); the
# complete counts of every column must agree.
#   bench/csv.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
picmask="$build/tools/picmask"
rows=${ROWS:-10000000}
runs=${RUNS:-3}
miller_runs=${MILLER_RUNS:-1}
python=/usr/bin/python3  # Debian's own, as every door uses

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/contacts.csv"
"$python" "$here/csv_rows.py" "$rows" >"$file"
bytes=$(wc -c <"$file")
cat "$file" >/dev/null

# The columns: name, picture, and the equivalent expression.
phone_picture='(###) ###-####' phone_regex='[(][0-9]{3}[)] [0-9]{3}-[0-9]{4}'
zip_picture='#####[-####]'     zip_regex='[0-9]{5}(-[0-9]{4})?'
date_picture='####-##-##'      date_regex='[0-9]{4}-[0-9]{2}-[0-9]{2}'

# The median wall time of the runs, in seconds; the output is left in $work/out.
median() {
    local start end status times=()
    for ((run = 0; run < runs; run++)); do
        start=$(date +%s%N)
        status=0
        "$@" >"$work/out" 2>"$work/err" || status=$?
        end=$(date +%s%N)
        if [ "$status" -gt 1 ]; then
            echo "bench/csv.sh: '$*' failed with status $status:" >&2
            cat "$work/err" >&2
            exit 2
        fi
        times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" | awk '{ printf "%.3f", $1 / 1e9 }'
}

# "phone N zip N joined N" from each tool's own output.
picmask_counts() { sed -n 's/^\([a-z]*\): \([0-9]*\) complete.*/\1 \2/p' "$work/out" | tr '\n' ' '; }
plain_counts() { tr '\n' ' ' <"$work/out"; }
miller_counts() { sed -n 's/^\([a-z]*\)=\([0-9]*\)$/\1 \2/p' "$work/out" | tr '\n' ' '; }

columns=(--csv -f "phone=$phone_picture" -f "zip=$zip_picture" -f "joined=$date_picture")
declare -A seconds counts
seconds[picmask]=$(median "$picmask" check --count "${columns[@]}" "$file"); counts[picmask]=$(picmask_counts)
seconds[picmask4]=$(median "$picmask" check --count -j 4 "${columns[@]}" "$file"); counts[picmask4]=$(picmask_counts)
tools=(picmask picmask4)
if command -v mlr >/dev/null 2>&1; then
    seconds[miller]=$(runs=$miller_runs median mlr --icsv --ojson put -q "
        begin { @phone = 0; @zip = 0; @joined = 0 }
        if (\$phone =~ \"^$phone_regex\$\") { @phone += 1 }
        if (\$zip =~ \"^$zip_regex\$\") { @zip += 1 }
        if (\$joined =~ \"^$date_regex\$\") { @joined += 1 }
        end { emit @phone; emit @zip; emit @joined }" "$file")
    # Miller's JSON: { "phone": N } one object each.
    sed -n 's/^ *"\([a-z]*\)": \([0-9]*\)$/\1=\2/p' "$work/out" >"$work/miller" && mv "$work/miller" "$work/out"
    counts[miller]=$(miller_counts)
    tools+=(miller)
else
    echo "bench/csv.sh: mlr is missing (bench/setup.sh installs Debian's miller): Miller is skipped" >&2
fi
seconds[python]=$(median "$python" "$here/csv_python.py" "$file" "phone=$phone_regex" "zip=$zip_regex" \
    "joined=$date_regex")
counts[python]=$(plain_counts)
tools+=(python)

for tool in "${tools[@]}"; do
    if [ "${counts[$tool]}" != "${counts[picmask]}" ]; then
        echo "bench/csv.sh: the counts disagree: picmask '${counts[picmask]}', $tool '${counts[$tool]}'" >&2
        exit 2
    fi
done

declare -A names=([picmask]="picmask check --csv" [picmask4]="picmask check --csv -j 4"
                  [miller]="mlr --icsv put -q ($(mlr --version))" [python]="Python csv + re.fullmatch ($("$python" --version))")
echo "CSV: $rows records, $bytes bytes, three checked columns (complete: ${counts[picmask]})"
printf '| %-44s | %9s | %8s | %15s |\n' tool seconds "MB/s" "time / picmask's"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "-----------" "----------" "-----------------"
for tool in "${tools[@]}"; do
    awk -v name="${names[$tool]}" -v s="${seconds[$tool]}" -v k="${seconds[picmask]}" -v b="$bytes" \
        'BEGIN { printf "| %-44s | %9.3f | %8.0f | %14.1fx |\n", name, s, b / s / 1e6, s / k }'
done
