#!/usr/bin/env bash
# Runs every fuzzer for a set time on a scratch copy of its seed corpus.
#   fuzz/run.sh BUILD_DIR [SECONDS]    (SECONDS per target, default 300)
# The targets run side by side. Prints the executions and the coverage that
# each reached; fails when any of them finds a crash, a leak, a timeout or a
# breach of the checks, and keeps the input that did it under
# BUILD_DIR/fuzz/findings/<target>/.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$1
seconds=${2:-300}
case $seconds in
  '' | *[!0-9]*) echo "$0: SECONDS must be a whole number" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
targets=(compile session value dialogue)

for target in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/kpat_fuzz_$target" ]; then
    echo "$0: $build/fuzz/kpat_fuzz_$target is missing; build with -DKPAT_BUILD_FUZZERS=ON" >&2
    exit 2
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kpat-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

touch "$scratch/start"
pids=()
for target in "${targets[@]}"; do
  corpus=$scratch/$target
  findings=$build/fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  cp "$here/corpus/$target/"* "$corpus/" 2>/dev/null || true
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/")
  case $target in
    compile | session | value) options+=(-dict="$here/picture.dict") ;;
    dialogue) options+=(-dict="$here/dialogue.dict") ;;
  esac
  # The corpus is the scratch copy, so new inputs never reach the checked-in one.
  "$build/fuzz/kpat_fuzz_$target" "${options[@]}" "$corpus" \
    </dev/null >"$scratch/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for index in "${!targets[@]}"; do
  target=${targets[$index]}
  log=$scratch/$target.log
  wait "${pids[$index]}"
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/')
  rss=$(sed -n "s/^stat::peak_rss_mb: *//p" "$log" | tail -n 1)
  printf "%-9s %s executions, %s, peak RSS %s MB\n" "$target" "${runs:-?}" "${coverage:-no coverage reported}" "${rss:-?}"
  found=$(find "$build/fuzz/findings/$target" -type f -newer "$scratch/start" 2>/dev/null | head -n 5)
  if [ "$rc" -ne 0 ] || grep -qE '^==[0-9]+==ERROR|^SUMMARY: |runtime error:|contract breach' "$log"; then
    status=1
    echo "---- $target failed (exit status $rc); the end of its log:"
    tail -n 60 "$log"
    [ -n "$found" ] && echo "---- input kept: $found"
  fi
done
exit $status
