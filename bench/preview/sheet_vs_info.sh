#!/bin/sh
# `ostrel sheet` next to `ostrel info` on the same recording, same run: whole processes,
# wall clock and user CPU, alternating, medians and their ratio.
# Usage: bench/preview/sheet_vs_info.sh [RUNS] [RECORDING]   (after a release build)
# Without RECORDING, ostrel-mkrec makes one of about 400 MB (1400 detailed 704 x 576 colour
# pictures, an intra frame every 25; a few minutes) in $TMPDIR, removed on exit.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${OSTREL_BIN:-$root/build/release/bin}
runs=${1:-7}
file=${2:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ostrel_bench_sheet.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
if [ -z "$file" ]; then
  file=$scratch/recording.bin
  "$bin/ostrel-mkrec" --pattern detail --size 704x576 --colour --frames 1400 --tone 440 \
    "$file" > /dev/null
fi
bytes=$(stat -c %s "$file")

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Prints "wall user" of one command.
timed() { /usr/bin/time -f '%e %U' -o "$scratch/time" "$@" > /dev/null; cat "$scratch/time"; }

info() { timed "$bin/ostrel" info "$file" --system-dir "$bin"; }
sheet() { timed "$bin/ostrel" sheet "$file" "$scratch/sheet.png" --system-dir "$bin"; }

cat "$file" > /dev/null
info > /dev/null
sheet > /dev/null
: > "$scratch/info"
: > "$scratch/sheet"
i=0
while [ "$i" -lt "$runs" ]; do
  info >> "$scratch/info"
  sheet >> "$scratch/sheet"
  i=$((i + 1))
done
info_wall=$(cut -d' ' -f1 "$scratch/info" | median)
info_user=$(cut -d' ' -f2 "$scratch/info" | median)
sheet_wall=$(cut -d' ' -f1 "$scratch/sheet" | median)
sheet_user=$(cut -d' ' -f2 "$scratch/sheet" | median)
printf 'file           %s bytes, %s runs each, load %s\n' "$bytes" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'ostrel info    median wall %.2f s, user %.2f s\n' "$info_wall" "$info_user"
printf 'ostrel sheet   median wall %.2f s, user %.2f s\n' "$sheet_wall" "$sheet_user"
printf 'sheet / info   wall %.2f, user %.2f\n' "$(echo "$sheet_wall / $info_wall" | bc -l)" \
  "$(echo "$sheet_user / $info_user" | bc -l)"
"$bin/ostrel" sheet "$file" "$scratch/sheet.png" --system-dir "$bin"
