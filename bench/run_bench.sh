#!/usr/bin/env bash
# Builds Release with the benchmarks, makes the inputs, runs the BuildLayout
# benchmark and the render one beside it, the CompressBytes one, lists the
# compressed sizes of the example's and the inputs' outputs, then times the
# whole quarvel process on inputs A, A at half the side (for linearity), B, A
# with --compress=auto and the truecolour T1024 and T4096 (4-bit banks packed; T4096
# also at -j1 and -j4, as PNG and as a 32-bit BMP),
# each run paired with cp of the same file in the same loop, so that both see
# the same load on a shared machine.
#   bench/run_bench.sh            (RUNS=15 BUILD_DIR=... WORK_DIR=... to change)
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
work=${WORK_DIR:-$(mktemp -d)}
runs=${RUNS:-15}
mkdir -p "$work"
echo "build: $build"
echo "inputs and outputs: $work"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON \
  -DQUARVEL_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j4 --target quarvel make_inputs bench_layout bench_render bench_compress compress_sizes make_example >/dev/null || exit 1
cmake --build "$build" -j4 --target bench_png >/dev/null 2>&1  # only where libpng is found
cmake --build "$build" -j4 --target make_planted >/dev/null 2>&1  # only where libpng is found
"$build/bench/make_inputs" "$work" || exit 1
[ -x "$build/bench/make_planted" ] && { "$build/bench/make_planted" "$work" || exit 1; }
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

# `runs` rounds of cp of the input and quarvel on it, one after the other in
# each round; the medians of both and their ratio.
paired() {
  local name=$1 input=$2
  shift 2
  local cps=() times=() rss=() status=0
  (cd "$work" && cp "$input" copy.bmp && "$@" >/dev/null 2>&1)  # warm the page cache
  for ((i = 0; i < runs; i++)); do
    read -r t _ _ < <(measure cp "$input" copy.bmp)
    cps+=("$t")
    read -r t m s < <(measure "$@")
    times+=("$t")
    rss+=("$m")
    [ "$s" -ne 0 ] && status=$s
  done
  local mc mt mr
  mc=$(printf '%s\n' "${cps[@]}" | median)
  mt=$(printf '%s\n' "${times[@]}" | median)
  mr=$(printf '%s\n' "${rss[@]}" | median)
  awk -v n="$name" -v c="$mc" -v t="$mt" -v r="$mr" -v st="$status" 'BEGIN {
    printf "%-10s cp %8.4f s   quarvel %8.4f s   ratio %5.2f   peak RSS %6d KiB   exit %s\n", n, c, t, t / c, r, st }'
  eval "${name}_time=$mt; ${name}_status=$status"
}

echo
echo "== Whole process, each run paired with cp of its input ($runs rounds, medians) =="
quarvel="$build/quarvel"
# Names relative to $work: a "/" in a path would start a new command. /O
# stays off, so reruns replace the outputs without a question.
paired A A.bmp "$quarvel" /FA.bmp /V3 /LB
paired A_half A_half.bmp "$quarvel" /FA_half.bmp /V3 /LB
paired B B.bmp "$quarvel" /FB.bmp /V3 /LB
# 4096 distinct cells: past the 16-bit entries' 1024 unless allowed.
paired A_opts A.bmp "$quarvel" A.bmp --layout --flip=both --max-cells=4096
paired A_auto A.bmp "$quarvel" A.bmp --layout --flip=both --max-cells=4096 --compress=auto
echo "targets: A at most 2x its cp, B at most 2.5x, peak RSS on A at most 32768 KiB"
awk -v a="$A_auto_time" -v q="$A_opts_time" 'BEGIN {
  if (q > 0) printf "quarvel A --compress=auto / quarvel A: %.2f (target at most 1.5)\n", a / q }'

# Truecolour: cells from 8 planted banks of 15 colours, packed into banks.
if [ -s "$work/T1024.png" ]; then
  echo
  echo "== Truecolour PNG of 8 planted banks, --depth=4, paired with cp ($runs rounds, medians) =="
  # Every cell of these is its own: past the 1024 that 16-bit entries hold.
  planted=(--depth=4 --layout --palette --max-cells=300000)
  paired T1024 T1024.png "$quarvel" T1024.png "${planted[@]}"
  paired T4096 T4096.png "$quarvel" T4096.png "${planted[@]}"
  echo "targets: T1024 at most 5x its cp, T4096 at most 10x and 98304 KiB"
  echo
  echo "== One 4096 x 4096 truecolour picture on 1 and 4 workers (-j), paired with cp =="
  for input in T4096.png T4096.bmp; do
    [ -s "$work/$input" ] || continue
    stem=${input/./_}
    paired "${stem}_j1" "$input" "$quarvel" "$input" "${planted[@]}" -j1
    paired "${stem}_j4" "$input" "$quarvel" "$input" "${planted[@]}" -j4
    eval "one=\$${stem}_j1_time four=\$${stem}_j4_time"
    awk -v n="$input" -v a="$one" -v b="$four" 'BEGIN {
      if (b > 0) printf "%s -j1 / -j4: %.2f (target at least 2)\n", n, a / b }'
  done
fi

if [ "$A_status" -ne 0 ] || [ ! -s "$work/A.bmp.lay" ]; then
  echo "note: quarvel did not convert A (exit $A_status, no layout file)."
fi
awk -v q="$A_time" -v h="$A_half_time" 'BEGIN {
  if (h > 0) printf "quarvel A / quarvel A half: %.2f (about 4 when linear)\n", q / h }'

if [ -x "$build/bench/bench_png" ]; then
  echo
  echo "== PNG decoding of A: libpng, whole-buffer, libspng where found (medians of repetitions) =="
  "$build/bench/bench_png" --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E '^(Benchmark|-+$|BM_.*(median))'
  "$build/bench/bench_png" --write "$work" && paired A_png A.png "$quarvel" /FA.png /V3 /LB
  echo "target: A.png at most 5x its cp"
fi

echo
echo "== Drawing A back (--render), beside converting it =="
(cd "$work" && "$quarvel" /FA.bmp /V3 /LB /PB >/dev/null 2>&1)
# A's header says 0 x 0 (512 keeps no low bits): the size is given.
render=(--render --cells=A.bmp.cel --layout=A.bmp.lay --palette=A.bmp.pal --map=512x512)
paired render_bmp A.bmp "$quarvel" "${render[@]}" -o A_back.bmp
paired render_png A.bmp "$quarvel" "${render[@]}" -o A_back.png
echo "target: render A to PNG at most 10x the cp of A.bmp"
awk -v b="$render_bmp_time" -v p="$render_png_time" -v q="$A_time" 'BEGIN {
  if (q > 0) printf "render A to BMP / quarvel A: %.2f (target about 1)\n", b / q;
  if (q > 0) printf "render A to PNG / quarvel A: %.2f (deflate of random pixels)\n", p / q;
}'

echo "== A 1024 x 1024 RGBA picture of 8 planted banks, whole run in-process =="
cmake --build "$build" -j4 --target any_picture_bench >/dev/null || exit 1
"$build/bench/any_picture_bench" "$work" "$runs"
