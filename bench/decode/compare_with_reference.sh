#!/bin/bash
# Every frame of the decode benchmark (and the stream decoding alone) against a reference build
# of bench_decode, alternating the two programs case by case so that both see the same machine
# load, then the medians of the CPU times per picture and the ratios.
#
# Usage: bench/decode/compare_with_reference.sh REFERENCE_BENCH [BUILD_DIR] [ROUNDS]
#   REFERENCE_BENCH  the bench_decode of the reference tree (for example main, built in /tmp);
#                    its first argument may be named "set" or, in older trees, "sse2"
#   BUILD_DIR        this tree's build directory (default build/release)
#   ROUNDS           alternations (default 9)
#
# Columns: the reference on its scalar and SSE2 kernels, this tree on scalar, SSE2 and AVX2
# (empty where the processor has no AVX2); the ratio is the reference's faster time over this
# tree's fastest.
set -euo pipefail

reference=${1:?reference bench_decode}
build=${2:-build/release}
rounds=${3:-9}
ours="$build/bin/bench_decode"

# The benchmark's first argument name in a program ("set" now, "sse2" before the AVX2 set).
setArgument() {
  if "$1" --benchmark_list_tests 2>/dev/null | grep -q '/set:'; then echo set; else echo sse2; fi
}
referenceSet=$(setArgument "$reference")

# CPU time in microseconds of one benchmark, printed as "label time".
run() {
  local program=$1 name=$2 label=$3
  "$program" --benchmark_filter="^$name\$" --benchmark_min_time=0.3 2>/dev/null |
    awk -v label="$label" '/^BM_/ { print label, $4 }'
}

cases=("BM_FullDecodeIntra low:0" "BM_FullDecodeIntra low:1" "BM_FullDecodeDifference low:0"
  "BM_FullDecodeDifference low:1" "BM_PartStream low:0" "BM_PartStream low:1")
samples=$(mktemp)
trap 'rm -f "$samples"' EXIT
for ((i = 0; i < rounds; ++i)); do
  for c in "${cases[@]}"; do
    read -r bench quality <<<"$c"
    key="$bench/$quality"
    for set in 0 1; do
      run "$reference" "$bench/$referenceSet:$set/$quality" "reference:$set:$key" >>"$samples"
    done
    for set in 0 1 2; do
      run "$ours" "$bench/set:$set/$quality" "ours:$set:$key" >>"$samples"
    done
  done
done

median() {
  awk -v label="$1" '$1 == label { print $2 }' "$samples" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR > 0) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "CPU time per picture, microseconds, median of $rounds alternating rounds"
printf '%-34s %10s %10s %10s %10s %10s %8s\n' case ref-scalar ref-sse2 scalar sse2 avx2 ratio
for c in "${cases[@]}"; do
  read -r bench quality <<<"$c"
  key="$bench/$quality"
  refScalar=$(median "reference:0:$key")
  refSse2=$(median "reference:1:$key")
  scalar=$(median "ours:0:$key")
  sse2=$(median "ours:1:$key")
  avx2=$(median "ours:2:$key")
  ratio=$(awk -v a="$refScalar" -v b="$refSse2" -v x="$scalar" -v y="$sse2" -v z="$avx2" 'BEGIN {
    ref = (b != "" && b < a) ? b : a
    best = x; if (y != "" && y < best) best = y; if (z != "" && z < best) best = z
    printf "%.2f", ref / best }')
  printf '%-34s %10s %10s %10s %10s %10s %7sx\n' "$key" "$refScalar" "$refSse2" "$scalar" "$sse2" \
    "${avx2:--}" "$ratio"
done
