#!/bin/bash
# Full decode of the high-quality intra frame (and its UnDoStream part) against a reference
# build of bench_decode, alternating the two programs case by case so that both see the same
# machine load, then the medians of the CPU times and the ratios.
#
# Usage: bench/decode/compare_with_reference.sh REFERENCE_BENCH [BUILD_DIR] [ROUNDS]
#   REFERENCE_BENCH  the bench_decode of the reference tree (for example main, built in /tmp)
#   BUILD_DIR        this tree's build directory (default build/release)
#   ROUNDS           alternations (default 9)
set -euo pipefail

reference=${1:?reference bench_decode}
build=${2:-build/release}
rounds=${3:-9}
ours="$build/bin/bench_decode"

# CPU time (microseconds) of the benchmarks matching $2, one "label time" line each.
run() {
  "$1" --benchmark_filter="$2" --benchmark_min_time="$3" 2>/dev/null |
    awk -v label="$4" '/^BM_/ { print label, $4 }'
}

samples=$(mktemp)
trap 'rm -f "$samples"' EXIT
for ((i = 0; i < rounds; ++i)); do
  run "$reference" 'BM_FullDecodeIntra/sse2:1/low:0$' 0.5 reference_sse2 >>"$samples"
  run "$ours" 'BM_FullDecodeIntra/set:1/low:0$' 0.5 sse2 >>"$samples"
  run "$ours" 'BM_FullDecodeIntra/set:2/low:0$' 0.5 avx2 >>"$samples"
  run "$reference" 'BM_PartStream/sse2:1/low:0$' 0.3 reference_stream >>"$samples"
  run "$ours" 'BM_PartStream/set:2/low:0$' 0.3 stream >>"$samples"
done

median() {
  awk -v label="$1" '$1 == label { print $2 }' "$samples" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ref=$(median reference_sse2)
sse2=$(median sse2)
avx2=$(median avx2)
refStream=$(median reference_stream)
stream=$(median stream)
echo "high-quality intra frame, full decode, CPU time per picture (median of $rounds):"
echo "  reference (SSE2)  $ref us"
echo "  this tree, SSE2   $sse2 us   $(awk -v a="$ref" -v b="$sse2" 'BEGIN { printf "%.2f", a / b }') x the reference's speed"
echo "  this tree, AVX2   $avx2 us   $(awk -v a="$ref" -v b="$avx2" 'BEGIN { printf "%.2f", a / b }') x the reference's speed"
echo "UnDoStream alone: reference $refStream us, this tree $stream us," \
  "$(awk -v a="$refStream" -v b="$stream" 'BEGIN { printf "%.2f", a / b }') x"
