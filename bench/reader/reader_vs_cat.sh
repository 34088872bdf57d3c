#!/bin/sh
# Recording reader throughput, and the whole `ostrel info` command, next to
# `cat FILE > /dev/null` of the same file, same run.
# Usage: bench/reader/reader_vs_cat.sh [MEGABYTES] [RUNS]   (after a release build)
# All three are warmed the same way (one untimed pass each, so the file is in the page
# cache), then timed in turn; the medians and their ratios to cat are printed. With
# OSTREL_REF_BIN set to the bin folder of another build, its `ostrel info` is timed in the
# same rounds too (before and after a change in one run).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${OSTREL_BIN:-$root/build/release/bin}
ref_bin=${OSTREL_REF_BIN:-}
megabytes=${1:-300}
runs=${2:-7}
file=${TMPDIR:-/tmp}/ostrel_bench_reader_$$.bin
trap 'rm -f "$file"' EXIT INT TERM

"$bin/bench_reader" --make "$file" "$megabytes"
bytes=$(stat -c %s "$file")

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

info() { "$bin/ostrel" info "$file" --system-dir "$bin" > /dev/null; }
ref_info() { "$ref_bin/ostrel" info "$file" --system-dir "$bin" > /dev/null; }

cat "$file" > /dev/null
"$bin/bench_reader" "$file" > /dev/null
info
[ -z "$ref_bin" ] || ref_info
cat_times=""
ref_times=""
reader_times=""
info_times=""
i=0
while [ "$i" -lt "$runs" ]; do
  t0=$(now); cat "$file" > /dev/null; t1=$(now)
  cat_times="$cat_times $(elapsed "$t0" "$t1")"
  t0=$(now); "$bin/bench_reader" "$file" > /dev/null; t1=$(now)
  reader_times="$reader_times $(elapsed "$t0" "$t1")"
  t0=$(now); info; t1=$(now)
  info_times="$info_times $(elapsed "$t0" "$t1")"
  if [ -n "$ref_bin" ]; then
    t0=$(now); ref_info; t1=$(now)
    ref_times="$ref_times $(elapsed "$t0" "$t1")"
  fi
  i=$((i + 1))
done
cat_median=$(for t in $cat_times; do echo "$t"; done | median)
reader_median=$(for t in $reader_times; do echo "$t"; done | median)
info_median=$(for t in $info_times; do echo "$t"; done | median)
printf 'file           %s bytes (%s MB asked), %s runs each\n' "$bytes" "$megabytes" "$runs"
printf 'cat            median %.3f s  %.1f MB/s\n' "$cat_median" "$(echo "$bytes / 1000000 / $cat_median" | bc -l)"
printf 'bench_reader   median %.3f s  %.1f MB/s\n' "$reader_median" "$(echo "$bytes / 1000000 / $reader_median" | bc -l)"
printf 'ostrel info    median %.3f s  %.1f MB/s\n' "$info_median" "$(echo "$bytes / 1000000 / $info_median" | bc -l)"
printf 'reader / cat   %.2f of cat speed\n' "$(echo "$cat_median / $reader_median" | bc -l)"
printf 'info / cat     %.2f of cat speed\n' "$(echo "$cat_median / $info_median" | bc -l)"
if [ -n "$ref_bin" ]; then
  ref_median=$(for t in $ref_times; do echo "$t"; done | median)
  printf 'ref info       median %.3f s  (%s)\n' "$ref_median" "$ref_bin"
  printf 'ref info / cat %.2f of cat speed\n' "$(echo "$cat_median / $ref_median" | bc -l)"
fi
"$bin/bench_reader" "$file"
