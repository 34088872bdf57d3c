#!/usr/bin/env bash
# RIPEMD-160 over a 1 GiB file: bench_ripemd_file against openssl, alternating, same run.
# Usage: bench/mark/ripemd_vs_openssl.sh [BUILD_DIR] [RUNS]
# Prints each run's seconds, the medians in MiB/s and the ratio (ours / openssl), with the
# time of plainly reading the file (cat) as the floor set by the file system.
set -euo pipefail
build_dir=${1:-build/release}
runs=${2:-5}
ours="$build_dir/bin/bench_ripemd_file"
[[ -x $ours ]] || { echo "build bench_ripemd_file first ($ours missing)" >&2; exit 1; }

openssl_cmd=(openssl dgst -ripemd160)
if ! echo -n | "${openssl_cmd[@]}" >/dev/null 2>&1; then
  openssl_cmd=(openssl dgst -ripemd160 -provider legacy -provider default)
fi
echo -n | "${openssl_cmd[@]}" >/dev/null 2>&1 || { echo "openssl has no RIPEMD-160" >&2; exit 1; }

file=$(mktemp /tmp/ripemd_bench.XXXXXX)
trap 'rm -f "$file"' EXIT
# Real (random) data, 1 GiB; the first pass of each tool warms the page cache.
head -c 1073741824 /dev/urandom >"$file"
mib=1024

expected=$("${openssl_cmd[@]}" -r "$file" | cut -d' ' -f1)
got=$("$ours" "$file" | cut -d' ' -f1)
[[ $expected == "$got" ]] || { echo "digest mismatch: ours $got, openssl $expected" >&2; exit 1; }

seconds_of() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

ours_times=() openssl_times=() read_times=()
for ((i = 1; i <= runs; i++)); do
  t_ours=$(seconds_of "$ours" "$file")
  t_ssl=$(seconds_of "${openssl_cmd[@]}" "$file")
  t_read=$(seconds_of cat "$file")
  ours_times+=("$t_ours") openssl_times+=("$t_ssl") read_times+=("$t_read")
  printf 'run %d: ours %.3f s, openssl %.3f s, cat %.3f s\n' "$i" "$t_ours" "$t_ssl" "$t_read"
done
m_ours=$(printf '%s\n' "${ours_times[@]}" | median)
m_ssl=$(printf '%s\n' "${openssl_times[@]}" | median)
m_read=$(printf '%s\n' "${read_times[@]}" | median)
printf 'median: ours %.3f s (%.0f MiB/s), openssl %.3f s (%.0f MiB/s), ours/openssl throughput %.2f\n' \
  "$m_ours" "$(echo "$mib / $m_ours" | bc -l)" "$m_ssl" "$(echo "$mib / $m_ssl" | bc -l)" \
  "$(echo "$m_ssl / $m_ours" | bc -l)"
printf 'median: reading alone (cat) %.3f s (%.0f MiB/s)\n' "$m_read" "$(echo "$mib / $m_read" | bc -l)"
