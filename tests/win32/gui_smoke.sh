#!/usr/bin/env bash
# GUI smoke test of ostrel_decoder.exe under wine64 on a virtual X display: starts the
# program in a folder with the release's example locale.ini (its caption changed), waits for
# the main dialog (found by that caption), takes a screenshot into the output folder, closes
# the dialog with Escape and checks the exit code 1 and that the last paths were written
# back into locale.ini in place.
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
example="$(dirname "$0")/../../packaging/windows/locale.ini"
sed "s/^AppName = .*\r\$/AppName = $caption\r/" "$example" >"$out/run/locale.ini"
# Paths other than the built-in ones, so that writing them back shows.
sed -i 's/^DecodeFilePath = .*\r$/DecodeFilePath = d:\\old.avi\r/' "$out/run/locale.ini"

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
sleep 2  # let the dialog paint

# Type a new result path: from the first control, three tabs reach the result box, whose
# text is then selected; the typed text replaces it (no shifted characters: the virtual
# display's keyboard map need not have them).
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Tab Tab Tab 2>/dev/null
xdotool type --window "$window" --delay 20 'e\typed\video.avi' 2>/dev/null
sleep 1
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
for key in DecodeFilePath ResultFilePath; do
  if [ "$(grep -c "^$key = " "$out/run/locale.ini")" -ne 1 ]; then
    echo "FAIL: locale.ini should hold exactly one $key line"
    fail=1
  fi
done
if ! grep -qF 'DecodeFilePath = e\typed\video.avi' "$out/run/locale.ini"; then
  echo "FAIL: the result path typed into the dialog was not written back"
  fail=1
fi
if ! grep -qF 'ResultFilePath = h:\record.bin' "$out/run/locale.ini"; then
  echo "FAIL: the source path was not written back"
  fail=1
fi
if ! [ -s "$out/main_dialog.png" ]; then
  echo "FAIL: no screenshot"
  fail=1
fi
[ $fail -eq 0 ] && echo "gui smoke: main dialog shown ($out/main_dialog.png), typed result path saved into locale.ini at Escape - ok"
exit $fail
