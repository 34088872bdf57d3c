#!/usr/bin/env bash
# GUI smoke test of ostrel_decoder.exe under wine64 on a virtual X display, in two runs of
# the program, each in a folder with the release's example locale.ini (caption changed):
#  1. the main dialog appears (found by its caption), a result path typed into its box is
#     saved into locale.ini when Escape closes the dialog; exit code 1;
#  2. with NATIVE_BIN given: Convert on a recording made by ostrel-mkrec, OK in the
#     compression options dialog, the progress dialog, the outcome box; the AVI file is read
#     back with ffprobe and its integrity mark verified by the native `ostrel verify`;
#  3. the same with a long recording and Cancel in the progress dialog: the output file
#     holds fewer pictures than the recording and is finished with its audio and mark.
# Screenshots of each step go into OUT_DIR.
# Usage: gui_smoke.sh WINDOWS_BIN OUT_DIR WINEPREFIX [NATIVE_BIN]
set -euo pipefail
win_bin=$(realpath "$1")
out=$2
export WINEPREFIX=$3 WINEDEBUG=-all
native_bin=${4:+$(realpath "$4")}
example="$(realpath "$(dirname "$0")/../../packaging/windows/locale.ini")"

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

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

fail=0
failed() {
  echo "FAIL: $*"
  fail=1
}

# prepare FOLDER CAPTION [SOURCE RESULT]: the program, its files and locale.ini in FOLDER.
prepare() {
  mkdir -p "$1"
  for f in ostrel_decoder.exe veltra.dll SecStopCirc.bin SecStopLin.bin mask.bmp; do
    cp "$win_bin/$f" "$1/"
  done
  sed "s/^AppName = .*\r\$/AppName = $2\r/" "$example" >"$1/locale.ini"
  if [ $# -ge 4 ]; then
    # Windows forms of the paths; "\" doubled for sed.
    local source="Z:${3//\//\\\\}" result="Z:${4//\//\\\\}"
    sed -i -e "s/^ResultFilePath = .*\r\$/ResultFilePath = $source\r/" \
      -e "s/^DecodeFilePath = .*\r\$/DecodeFilePath = $result\r/" "$1/locale.ini"
  fi
}

# wait_window SECONDS XDOTOOL-SEARCH-ARGS...: the first window the search finds, polled
# until SECONDS pass. Not `search --sync`: a window that is mapped or destroyed during a
# search makes xdotool fail with BadWindow, and a later try then succeeds.
wait_window() {
  local tries=$(($1 * 4)) found=""
  shift
  for _ in $(seq "$tries"); do
    found=$(xdotool search "$@" 2>/dev/null | head -1 || true)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.25
  done
  return 1
}

# start FOLDER CAPTION: runs the program there; `window` becomes its main dialog.
start() {
  (cd "$1" && exec wine ostrel_decoder.exe) >"$1/program.log" 2>&1 &
  app_pid=$!
  window=$(wait_window 90 --name "^$2\$" || true)
  [ -n "$window" ] || return 1
  sleep 2  # let the dialog paint
}

# press WINDOW KEYS...: focuses the window and sends the keys to it.
press() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" "$@" 2>/dev/null
}

# close WINDOW: Escape until the program ends; `status` becomes its exit code.
close() {
  status=0
  for _ in 1 2 3; do
    press "$1" Escape
    for _ in $(seq 20); do
      kill -0 "$app_pid" 2>/dev/null || break 2
      sleep 0.5
    done
  done
  # Still running: stop it, so that the test fails instead of waiting for ever.
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" || status=$?
  app_pid=""
}

# untitled_box: the visible window without a name other than the root window (the
# outcome box has an empty caption).
untitled_box() {
  local root
  root=$(xdotool search --maxdepth 0 --name '.*' 2>/dev/null | head -1 || true)
  for w in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do
    if [ "$w" != "$root" ] && [ "$(xdotool getwindowgeometry "$w" | grep -c '1024x768')" -eq 0 ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# --- 1. Typed path saved at Escape -----------------------------------------------------
caption="Ostrel Decoder smoke test"
prepare "$out/run" "$caption"
if start "$out/run" "$caption"; then
  # From the first control, three tabs reach the result box, whose text is then selected;
  # the typed text replaces it (no shifted characters: the virtual display's keyboard map
  # need not have them).
  press "$window" Tab Tab Tab
  xdotool type --window "$window" --delay 20 'e\typed\video.avi' 2>/dev/null
  sleep 1
  import -window root "$out/main_dialog.png"
  close "$window"
  [ "$status" -eq 1 ] || failed "exit code $status, expected 1"
  for key in DecodeFilePath ResultFilePath; do
    [ "$(grep -c "^$key = " "$out/run/locale.ini")" -eq 1 ] ||
      failed "locale.ini should hold exactly one $key line"
  done
  grep -qF 'DecodeFilePath = e\typed\video.avi' "$out/run/locale.ini" ||
    failed "the result path typed into the dialog was not written back"
  grep -qF 'ResultFilePath = h:\record.bin' "$out/run/locale.ini" ||
    failed "the source path was not written back"
else
  failed "the main dialog did not appear"
fi

# convert_run NAME SIZE FRAMES CANCEL: a conversion through the dialogs of a recording made
# by ostrel-mkrec: Convert, OK in the compression options dialog, with CANCEL = 1 the
# progress dialog's Cancel once pictures were written, OK in the outcome box, Escape. The
# first output file is read back and its mark verified; `pictures` is its picture count.
convert_run() {
  local name=$1 size=$2 frames=$3 cancel=$4
  local conv="$out/$name"
  mkdir -p "$conv/out"
  "$native_bin/ostrel-mkrec" "$conv/record.bin" --size "$size" --frames "$frames" --tone 440 \
    >/dev/null
  caption="Ostrel Decoder $name test"
  prepare "$conv/run" "$caption" "$conv/record.bin" "$conv/out/video.avi"
  pictures=0
  if ! start "$conv/run" "$caption"; then
    failed "$name: the main dialog did not appear"
    return
  fi
  press "$window" Tab Tab Tab Tab space  # the Convert button
  local options
  options=$(wait_window 60 --name '^Compress options$' || true)
  if [ -z "$options" ]; then
    failed "$name: the compression options dialog did not appear"
    close "$window"
    return
  fi
  sleep 1
  import -window root "$out/${name}_compress_options.png"
  press "$options" Return
  if [ "$cancel" -eq 1 ]; then
    local progress
    progress=$(wait_window 60 --onlyvisible --name '^Encode processing$' || true)
    if [ -z "$progress" ]; then
      failed "$name: the progress dialog did not appear"
    else
      press "$progress" space  # Cancel, the dialog's only button
      import -window root "$out/${name}_progress.png"
    fi
  fi
  # The outcome box (empty caption) ends the run; "Break by user" comes while the last
  # file is still open, which is finished after the box.
  local box=""
  for _ in $(seq 240); do
    box=$(untitled_box) && break
    sleep 0.5
  done
  sleep 1
  import -window root "$out/${name}_outcome.png"
  if [ -n "$box" ]; then
    press "$box" Return  # OK in the outcome box
  else
    failed "$name: no outcome box"
  fi
  # The file is complete when its spool and the temporary WAV file are gone.
  for _ in $(seq 120); do
    if ls "$conv"/out/video_*N1.avi >/dev/null 2>&1 &&
      ! ls "$conv"/out/*.spool.avi >/dev/null 2>&1 && [ ! -e "$conv/out/~avi.wav" ]; then
      break
    fi
    sleep 0.5
  done
  sleep 2
  close "$window"
  [ "$status" -eq 1 ] || failed "$name: exit code $status, expected 1"
  local avi
  avi=$(ls "$conv"/out/video_*N1.avi 2>/dev/null | head -1 || true)
  if [ -z "$avi" ]; then
    failed "$name: no output file"
    return
  fi
  pictures=$(ffprobe -v error -select_streams v:0 -count_packets \
    -show_entries stream=nb_read_packets -of default=noprint_wrappers=1:nokey=1 "$avi")
  local audio
  audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name \
    -of default=noprint_wrappers=1:nokey=1 "$avi")
  [ "$audio" = pcm_u8 ] || failed "$name: audio stream '$audio', expected pcm_u8"
  "$native_bin/ostrel" verify "$avi" >/dev/null 2>&1 || failed "$name: integrity mark"
}

# --- 2. A whole conversion, 3. a cancelled one -----------------------------------------------
if [ -n "$native_bin" ] && [ $fail -eq 0 ]; then
  convert_run conversion 176x144 50 0
  [ "$pictures" = 50 ] || failed "conversion: $pictures pictures, expected 50"
  convert_run cancel 352x288 1500 1
  if [ "$pictures" -le 0 ] || [ "$pictures" -ge 1500 ]; then
    failed "cancel: $pictures pictures, expected some but fewer than 1500"
  fi
fi

[ $fail -eq 0 ] && echo "gui smoke: typed path saved at Escape${native_bin:+; Convert, compression dialog, progress, outcome box, AVI read back and mark intact; Cancel after $pictures of 1500 pictures} (screenshots in $out) - ok"
exit $fail
