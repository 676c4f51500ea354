#!/usr/bin/env bash
# Runs the fuzz targets.
#   fuzz/run.sh BUILD_DIR [SECONDS]    (SECONDS per target, default 300)
#   FUZZ_FORK=N fuzz/run.sh ...        each target runs N processes (libFuzzer's
#                                      -fork=N), for a long run on many cores
# First every checked-in seed of every target is run once, as a regression
# run. Then the targets run side by side for SECONDS each on a scratch copy of
# their seeds, and the inputs run, the inputs a second and the coverage each
# reached are printed.
# Fails when a seed or a new input crashes, leaks, times out or fails a
# check. The log then shows the failing input in hex, so that CI's output
# alone reproduces it; a new input is also kept under
# BUILD_DIR/fuzz/findings/<target>/.
set -u

# Each target (fuzz/NAME_fuzzer.cpp) with the dictionary it is fuzzed with
# (fuzz/DICT.dict), or - for none, and the longest input it is given. Longer
# inputs cost time in proportion and reach nothing new: a picture target
# reads a picture of at most 64 bytes and values or keys after it, while the
# compile targets need 1,001 bytes to nest groups past the parser's limit,
# and the dialogue and CSV targets long lines.
targets=(
  compile:picture:1024
  compile_failure:picture:1024
  session:picture:256
  checker:picture:256
  value:picture:256
  field:picture:256
  lint:picture:256
  regex:picture:256
  dialogue:dialogue:1024
  csv:-:1024
)

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$1
seconds=${2:-300}
case $seconds in
  '' | *[!0-9]*) echo "$0: SECONDS must be a whole number" >&2; exit 2 ;;
esac
fork=${FUZZ_FORK:-0}
case $fork in
  '' | *[!0-9]*) echo "$0: FUZZ_FORK must be a whole number" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
common_options=(-timeout=20 -rss_limit_mb=1024)
# Most of a long run's memory is what AddressSanitizer keeps, not what the
# targets keep: freed blocks held back to catch a use after free (256 MB by
# default), and the stack of every allocation site it has seen, which a
# recursive parser makes without end (the compile target grew to 1.5 GB in
# 17 minutes). A smaller quarantine and five frames of allocation stack keep
# every target under 200 MB, and allocating is cheaper too; a report still
# shows where a block was made and freed. A caller's own ASAN_OPTIONS come
# first.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32:malloc_context_size=5
failure_pattern='^==[0-9]+==ERROR|^SUMMARY: |runtime error:|fuzz check failed'

binary_of() { echo "$build/fuzz/picmask_fuzz_${1%%:*}"; }
name_of() { echo "${1%%:*}"; }

hex_of() { od -An -v -tx1 "$1" | tr -d ' \n'; }

# Prints a failing input in hex and how to run it again.
show_input() {
  local target=$1 file=$2 hex
  hex=$(hex_of "$file")
  echo "---- failing input of $target: $file ($(wc -c <"$file") bytes)"
  echo "hex: $hex"
  echo "reproduce: echo $hex | xxd -r -p > input && $build/fuzz/picmask_fuzz_$target input"
}

for entry in "${targets[@]}"; do
  if [ ! -x "$(binary_of "$entry")" ]; then
    echo "$0: $(binary_of "$entry") is missing; build with -DPICMASK_BUILD_FUZZERS=ON" >&2
    exit 2
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/picmask-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0

# The regression run: every seed once, one target after the other.
for entry in "${targets[@]}"; do
  target=$(name_of "$entry")
  seeds=("$here/corpus/$target/"*)
  if [ ! -e "${seeds[0]}" ]; then
    echo "$target: no seeds to replay"
    continue
  fi
  log=$scratch/$target.replay.log
  # What a failing seed leaves goes to the build folder, never the working folder.
  mkdir -p "$build/fuzz/findings/$target"
  "$(binary_of "$entry")" "${common_options[@]}" -artifact_prefix="$build/fuzz/findings/$target/" \
    "${seeds[@]}" </dev/null >"$log" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ] || grep -qE "$failure_pattern" "$log"; then
    status=1
    echo "---- $target failed on a seed (exit status $rc); the end of its log:"
    tail -n 60 "$log"
    seed=$(sed -n 's/^Running: //p' "$log" | tail -n 1)
    [ -n "$seed" ] && show_input "$target" "$seed"
  else
    echo "$target: ${#seeds[@]} seeds replayed"
  fi
done
[ "$status" -eq 0 ] || exit "$status"

touch "$scratch/start"
pids=()
for entry in "${targets[@]}"; do
  target=$(name_of "$entry")
  corpus=$scratch/$target
  findings=$build/fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  cp "$here/corpus/$target/"* "$corpus/" 2>/dev/null || true
  options=("${common_options[@]}" -max_total_time="$seconds" -print_final_stats=1
           -artifact_prefix="$findings/")
  [ "$fork" -gt 0 ] && options+=(-fork="$fork")
  IFS=: read -r _ dictionary max_length <<<"$entry"
  options+=(-max_len="$max_length")
  [ "$dictionary" != - ] && options+=(-dict="$here/$dictionary.dict")
  # The corpus is the scratch copy, so new inputs never reach the checked-in one.
  "$(binary_of "$entry")" "${options[@]}" "$corpus" </dev/null >"$scratch/$target.log" 2>&1 &
  pids+=($!)
done

for index in "${!targets[@]}"; do
  target=$(name_of "${targets[$index]}")
  log=$scratch/$target.log
  wait "${pids[$index]}"
  rc=$?
  # The final statistics, or in fork mode the last status line ("#RUNS ...").
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -nE 's/^#([0-9]+).*/\1/p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  [ -n "$rate" ] || rate=$(sed -nE 's/.* exec\/s:? ([0-9]+).*/\1/p' "$log" | tail -n 1)
  coverage=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/')
  rss=$(sed -n "s/^stat::peak_rss_mb: *//p" "$log" | tail -n 1)
  printf "%-15s %s inputs, %s a second, %s, peak RSS %s MB\n" "$target" "${runs:-?}" "${rate:-?}" \
    "${coverage:-no coverage reported}" "${rss:-?}"
  if [ "$rc" -ne 0 ] || grep -qE "$failure_pattern" "$log"; then
    status=1
    echo "---- $target failed (exit status $rc); the end of its log:"
    tail -n 60 "$log"
    find "$build/fuzz/findings/$target" -type f -newer "$scratch/start" 2>/dev/null | head -n 5 |
      while read -r found; do show_input "$target" "$found"; done
  fi
done
exit $status
