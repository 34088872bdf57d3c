#!/usr/bin/env bash
# GUI smoke test of ostrel_decoder.exe under wine64 on a virtual X display: starts the
# program in a folder with a locale.ini, waits for the main dialog (its caption comes from
# locale.ini), takes a screenshot into the output folder, closes the dialog with Escape and
# checks the exit code 1 and that the last paths were written into locale.ini.
# Usage: gui_smoke.sh WINDOWS_BIN OUT_DIR WINEPREFIX
set -euo pipefail
win_bin=$(realpath "$1")
out=$2
export WINEPREFIX=$3 WINEDEBUG=-all

rm -rf "$out"
mkdir -p "$out/run"
out=$(realpath "$out")
for f in ostrel_decoder.exe veltra.dll SecStopCirc.bin SecStopLin.bin mask.bmp; do
  cp "$win_bin/$f" "$out/run/"
done
caption="Ostrel Decoder smoke test"
printf '[Total]\r\nAppName = %s\r\n' "$caption" >"$out/run/locale.ini"

# A display of its own: Xvfb picks a free number and writes it into a file.
Xvfb -displayfd 5 -screen 0 1024x768x24 5>"$out/display" 2>"$out/xvfb.log" &
xvfb_pid=$!
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$out/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -1 "$out/display")"

(cd "$out/run" && exec wine ostrel_decoder.exe) >"$out/program.log" 2>&1 &
app_pid=$!

window=$(timeout 90 xdotool search --sync --name "^$caption\$" | head -1 || true)
if [ -z "$window" ]; then
  echo "FAIL: the main dialog did not appear"
  exit 1
fi
sleep 2  # let the dialog paint before the screenshot
import -window root "$out/main_dialog.png"

xdotool key --window "$window" Escape 2>/dev/null
status=0
for _ in $(seq 60); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    break
  fi
  sleep 1
done
wait "$app_pid" || status=$?
app_pid=""
fail=0
if [ "$status" -ne 1 ]; then
  echo "FAIL: exit code $status, expected 1"
  fail=1
fi
for line in 'DecodeFilePath = c:\video.avi' 'ResultFilePath = h:\record.bin'; do
  if ! grep -qF "$line" "$out/run/locale.ini"; then
    echo "FAIL: locale.ini lacks '$line'"
    fail=1
  fi
done
if ! [ -s "$out/main_dialog.png" ]; then
  echo "FAIL: no screenshot"
  fail=1
fi
[ $fail -eq 0 ] && echo "gui smoke: main dialog shown ($out/main_dialog.png), closed with Escape, locale.ini updated - ok"
exit $fail
