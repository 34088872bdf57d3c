#!/usr/bin/env bash
# End-to-end conversion under wine64: a recording made by ostrel-mkrec, converted by the
# Windows ostrel.exe as the README shows it, without --codec: a stock Windows (and wine)
# has no "divx" compressor, so the program says so in one line and stores uncompressed
# pictures ("DIB ") through the AVIFile backend. The result is read
# back with ffprobe, compared picture by picture and sample by sample with the native
# program's output for the same recording, and its integrity mark verified by the native
# `ostrel verify`.
# Usage: windows_e2e.sh WINDOWS_BIN NATIVE_BIN OUT_DIR WINEPREFIX
set -euo pipefail
win_bin=$(realpath "$1")
native_bin=$(realpath "$2")
out=$3
export WINEPREFIX=$4 WINEDEBUG=-all

rm -rf "$out"
mkdir -p "$out/native"
out=$(realpath "$out")
frames=50
"$native_bin/ostrel-mkrec" "$out/record.bin" --size 176x144 --frames $frames --tone 440 \
  --start-time 10:15:30 >/dev/null

# Windows paths of the Unix files (wine's Z: drive is the root folder).
winpath() { echo "Z:${1//\//\\}"; }
(cd "$win_bin" && wine ostrel.exe convert "$(winpath "$out/record.bin")" \
  "$(winpath "$out/video.avi")" --yes --quiet) >"$out/convert.log" 2>&1 || {
  cat "$out/convert.log"
  echo "FAIL: ostrel.exe convert"
  exit 1
}
avi=$(ls "$out"/video_*N1.avi)

probe() { ffprobe -v error -select_streams "$1" -count_packets -show_entries "stream=$2" \
  -of default=noprint_wrappers=1:nokey=1 "$avi"; }
fail=0
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1 is '$2', expected '$3'"
    fail=1
  fi
}
check "compressor note" "$(grep -c 'compressor "divx" is not installed' "$out/convert.log")" 1
check "video codec" "$(probe v:0 codec_name)" rawvideo
check "picture rate" "$(probe v:0 r_frame_rate)" 25/1
check "pictures" "$(probe v:0 nb_read_packets)" $frames
check "audio codec" "$(probe a:0 codec_name)" pcm_u8
"$native_bin/ostrel" convert "$out/record.bin" "$out/native/video.avi" --codec dib --yes \
  --quiet >"$out/native.log" 2>&1 || {
  cat "$out/native.log"
  echo "FAIL: native ostrel convert"
  exit 1
}
native=$(ls "$out"/native/video_*N1.avi)
check "audio rate" "$(probe a:0 sample_rate)" \
  "$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate \
     -of default=noprint_wrappers=1:nokey=1 "$native")"
digest() { ffmpeg -v error -i "$1" -map "0:$2" -f md5 -; }
check "pictures against the native output" "$(digest "$avi" v)" "$(digest "$native" v)"
check "audio against the native output" "$(digest "$avi" a)" "$(digest "$native" a)"
if ! "$native_bin/ostrel" verify "$avi" >"$out/verify.log" 2>&1; then
  cat "$out/verify.log"
  echo "FAIL: integrity mark"
  fail=1
fi
if [ -e "$out/~avi.wav" ] || ls "$out"/*.spool.avi >/dev/null 2>&1; then
  echo "FAIL: temporary files left behind"
  fail=1
fi
[ $fail -eq 0 ] && echo "windows end-to-end: $(basename "$avi") $frames pictures + audio, mark intact - ok"
exit $fail
