#!/usr/bin/env bash
# Whole-program conversion benchmark.
#
#   bench/convert.sh [BUILD_DIR] [RUNS]      (defaults: build/release, 3)
#
# 1. Makes a 2-minute 704x576 colour recording with sound (3000 pictures) with ostrel-mkrec,
#    together with the pictures a converter shows (raw BGR24, bottom line first), and a
#    20-minute recording: the 2-minute one ten times over.
# 2. Times `ostrel convert --codec divx` on the 2-minute recording and, alternating with it,
#    FFmpeg encoding the same raw pictures from a file with the same encoder settings into
#    AVI (MPEG-4 part 2, FourCC DIVX, quantiser 10, no B-frames, GOP 12, bicubic BGR24 to
#    4:2:0): the encoder-bound floor, once with FFmpeg's default threading (the reference)
#    and once on one thread.
# 3. Peak resident memory of the 2-minute and of the 20-minute conversion.
# Prints the medians; the last line is the ratio of ours to FFmpeg with default threading.
# The work folder (OSTREL_BENCH_DIR, default a new folder in /tmp) keeps the recordings
# between runs when given; it needs about 4 GB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-3}"
bin="$build/bin"
work="${OSTREL_BENCH_DIR:-}"
if [ -z "$work" ]; then
  work="$(mktemp -d /tmp/ostrel_bench.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

width=704
height=576
frames=3000
if [ ! -s "$work/rec2.bin" ] || [ ! -s "$work/recon.bgr" ]; then
  echo "making the 2-minute recording ($frames pictures)..." >&2
  "$bin/ostrel-mkrec" "$work/rec2.bin" --size ${width}x${height} --frames $frames --tone 440 \
    --recon "$work/recon.bgr" >&2
fi
if [ ! -s "$work/rec20.bin" ]; then
  for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$work/rec2.bin"; done >"$work/rec20.bin"
fi
cat "$work/recon.bgr" >/dev/null  # into the page cache, as the recording is

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Prints "seconds peak-KiB" of one command.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  cat "$work/time.txt"
}

# FFmpeg's encoding of the raw pictures; extra arguments go before the input and the output.
ffmpegFloor() {
  local threads=("$@")
  rm -f "$work/ffmpeg.avi"
  measure ffmpeg -nostdin -y "${threads[@]}" -f rawvideo -pix_fmt bgr24 \
    -s ${width}x${height} -r 25 -i "$work/recon.bgr" -vf vflip -sws_flags bicubic \
    -pix_fmt yuv420p -c:v mpeg4 -vtag DIVX -q:v 10 -bf 0 -g 12 "${threads[@]}" -an \
    "$work/ffmpeg.avi"
}

ours=()
floor=()
floor1=()
peak2=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/out" && mkdir -p "$work/out"
  read -r t m < <(measure "$bin/ostrel" convert "$work/rec2.bin" "$work/out/bench.avi" \
    --codec divx --quiet --yes)
  ours+=("$t")
  peak2+=("$m")
  read -r t _ < <(ffmpegFloor)
  floor+=("$t")
  read -r t _ < <(ffmpegFloor -threads 1)
  floor1+=("$t")
  echo "round $((i + 1)): ostrel ${ours[-1]} s, ffmpeg ${floor[-1]} s, ffmpeg one thread ${floor1[-1]} s" >&2
done
rm -rf "$work/out" && mkdir -p "$work/out"
read -r t20 peak20 < <(measure "$bin/ostrel" convert "$work/rec20.bin" "$work/out/bench20.avi" \
  --codec divx --quiet --yes)
ls -l "$work/out" "$work/ffmpeg.avi" >&2
rm -rf "$work/out"

oursMedian="$(printf '%s\n' "${ours[@]}" | median)"
floorMedian="$(printf '%s\n' "${floor[@]}" | median)"
floor1Median="$(printf '%s\n' "${floor1[@]}" | median)"
peak2Median="$(printf '%s\n' "${peak2[@]}" | median)"
echo "2-minute ${width}x${height} divx, $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ostrel convert median:          $oursMedian s"
echo "ffmpeg median (default threads): $floorMedian s"
echo "ffmpeg median (one thread):      $floor1Median s"
awk -v a="$oursMedian" -v b="$floor1Median" 'BEGIN {printf "ostrel / ffmpeg one thread:      %.2f\n", a / b}'
echo "peak memory 2-minute:  $peak2Median KiB"
echo "peak memory 20-minute: $peak20 KiB ($t20 s)"
awk -v a="$peak2Median" -v b="$peak20" 'BEGIN {printf "20-minute / 2-minute:  %.3f\n", b / a}'
awk -v a="$oursMedian" -v b="$floorMedian" 'BEGIN {printf "ratio ostrel/ffmpeg:   %.2f\n", a / b}'
