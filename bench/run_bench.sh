#!/usr/bin/env bash
# Builds Release with the benchmarks, makes the inputs, runs the BuildLayout
# benchmark, the render one beside it and the CompressBytes one, lists the
# compressed sizes of the example's and the inputs' outputs, then times
# the whole quarvel process on input A (/V3) against cp of the same file, and
# on A at half the side for linearity.
#   bench/run_bench.sh            (RUNS=7 BUILD_DIR=... WORK_DIR=... to change)
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
work=${WORK_DIR:-$(mktemp -d)}
runs=${RUNS:-7}
mkdir -p "$work"
echo "build: $build"
echo "inputs and outputs: $work"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON \
  -DQUARVEL_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j4 --target quarvel make_inputs bench_layout bench_render bench_compress compress_sizes make_example >/dev/null || exit 1
"$build/bench/make_inputs" "$work" || exit 1
ls -l "$work"/*.bmp

echo
echo "== BuildLayout (Google Benchmark, medians of repetitions) =="
"$build/bench/bench_layout" --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '^(Benchmark|-+$|BM_.*(median))'

echo
echo "== RenderLayout beside BuildLayout, 4096 x 4096 (medians of repetitions) =="
"$build/bench/bench_render" --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '^(Benchmark|-+$|BM_.*(median))'

echo
echo "== CompressBytes (Google Benchmark, medians of repetitions; sizes in the counters) =="
"$build/bench/bench_compress" --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '^(Benchmark|-+$|BM_.*(median))'

echo
echo "== Compressed sizes of the example's and the inputs' outputs (--flip=both) =="
"$build/make_example" "$work/example.bmp" || exit 1
for picture in example A B C; do
  (cd "$work" && "$build/quarvel" "$picture.bmp" --layout --palette --flip=both -q >/dev/null)
done
(cd "$work" && "$build/bench/compress_sizes" example.cel example.lay example.pal \
  A.bmp.cel A.bmp.lay A.bmp.pal B.bmp.cel B.bmp.lay B.bmp.pal C.bmp.cel C.bmp.lay C.bmp.pal)

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall seconds (bash's microsecond clock; /usr/bin/time counts only 10 ms
# steps) and peak RSS in KiB (/usr/bin/time -v) of one command, run in
# $work: "seconds kib status".
measure() {
  local log start end status
  log=$(mktemp)
  start=$EPOCHREALTIME
  (cd "$work" && /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1)
  status=$?
  end=$EPOCHREALTIME
  local kib
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
  rm -f "$log"
  awk -v s="$start" -v e="$end" -v k="${kib:-0}" -v st="$status" 'BEGIN { printf "%.4f %s %s\n", e - s, k, st }'
}

# Median wall time and peak RSS of `runs` runs of a command.
series() {
  local name=$1
  shift
  local times=() rss=() status=0
  (cd "$work" && "$@" >/dev/null 2>&1)  # warm the page cache
  for ((i = 0; i < runs; i++)); do
    read -r t m s < <(measure "$@")
    times+=("$t")
    rss+=("$m")
    [ "$s" -ne 0 ] && status=$s
  done
  local mt mr
  mt=$(printf '%s\n' "${times[@]}" | median)
  mr=$(printf '%s\n' "${rss[@]}" | median)
  printf '%-22s median %8s s   peak RSS %8s KiB   exit %s\n' "$name" "$mt" "$mr" "$status"
  eval "${name//[^A-Za-z0-9]/_}_time=$mt; ${name//[^A-Za-z0-9]/_}_status=$status"
}

echo
echo "== Whole process ($runs runs each, /usr/bin/time) =="
quarvel="$build/quarvel"
# Names relative to $work: a "/" in a path would start a new command. /O
# stays off, so reruns replace the outputs without a question.
series "cp_A" cp A.bmp A_copy.bmp
series "quarvel_A" "$quarvel" /FA.bmp /V3 /LB
series "cp_A_half" cp A_half.bmp A_half_copy.bmp
series "quarvel_A_half" "$quarvel" /FA_half.bmp /V3 /LB

if [ "$quarvel_A_status" -ne 0 ] || [ ! -s "$work/A.bmp.lay" ]; then
  echo "note: quarvel did not convert A (exit $quarvel_A_status, no layout file);"
  echo "      the process figures above time what it does today, not the conversion."
fi
input_kib=$(( $(stat -c %s "$work/A.bmp") / 1024 ))
awk -v q="$quarvel_A_time" -v c="$cp_A_time" -v h="$quarvel_A_half_time" -v k="$input_kib" 'BEGIN {
  if (c > 0) printf "quarvel A / cp A: %.2f (target below 4)\n", q / c;
  if (h > 0) printf "quarvel A / quarvel A half: %.2f (about 4 when linear)\n", q / h;
  printf "memory target on A: below %d KiB (3 x input + 16 MiB)\n", 3 * k + 16384;
}'

echo
echo "== A 1024 x 1024 RGBA picture of 8 planted banks, whole run in-process =="
cmake --build "$build" -j4 --target any_picture_bench >/dev/null || exit 1
"$build/bench/any_picture_bench" "$work" "$runs"
