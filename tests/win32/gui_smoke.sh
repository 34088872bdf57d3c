#!/usr/bin/env bash
# GUI smoke test of ostrel_decoder.exe under wine64 on a virtual X display, with wine's
# fonts, in runs of the program, each in a folder with the release's example locale.ini
# (caption changed). Wine draws the window frames itself (no window manager runs), so the
# screenshots show captions as a user sees them. What the windows show is read with
# ostrel-window-probe.exe (owner, foreground, caption, control texts) and the icon from the
# X window (what a taskbar shows); keys go to whatever window has the keyboard focus unless
# a step says it focuses a window first.
#  1. the main dialog appears with the program's icon (16 and 32 pixels); a result path typed into its box is
#     saved into locale.ini when Escape closes the dialog; exit code 1;
#  2. with NATIVE_BIN given: Convert on a recording made by ostrel-mkrec; the compression
#     options dialog comes up owned by the main dialog as the foreground window and Enter
#     chooses OK; the progress dialog; the outcome box "File successfully created", owned
#     by the main dialog and in the foreground, is closed by Enter without being focused;
#     the AVI file is read back with ffprobe and its integrity mark verified by the native
#     `ostrel verify`;
#  3. Escape in the compression options dialog: "Break by user", and the result is an AVI
#     file with its video stream, no pictures and no audio, and an intact mark;
#  4. Cancel pressed while the recording reader is at work: ostrel-cancel-in-reader.exe is
#     the trace viewer, and the reader waits for it inside its read; at 30 % it clicks the
#     progress dialog's Cancel before it answers. "Break by user", and the output file holds
#     fewer pictures than the recording and is finished with its audio and mark;
#  5. the same with Cancel pressed on the keyboard in the progress dialog, wherever it lands.
# Screenshots of each step go into OUT_DIR (main_dialog.png shows the caption icon).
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
viewer_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$viewer_pid" ]; then kill "$viewer_pid" 2>/dev/null || true; fi
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$out/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -1 "$out/display")"
# Without a window manager wine draws the captions and frames itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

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

# probe_lines: one line per visible top-level window, tab-separated: handle, root owner
# (the window itself when it has no owner), foreground (1/0), caption, control texts.
probe_lines() {
  (cd "$win_bin" && wine ostrel-window-probe.exe 2>/dev/null) | tr -d '\r' || true
}

# probe_wait SECONDS CONDITION: the line of the first window for which the awk CONDITION
# holds ($4 the caption, $5 the control texts), polled until SECONDS pass.
probe_wait() {
  local tries=$(($1 * 2)) condition=$2 line
  for _ in $(seq "$tries"); do
    line=$(probe_lines | awk -F'\t' "$condition { print; exit }")
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# probe_gone SECONDS HANDLE: true once no visible window has HANDLE.
probe_gone() {
  for _ in $(seq $(($1 * 2))); do
    probe_lines | cut -f1 | grep -qx "$2" || return 0
    sleep 0.5
  done
  return 1
}

# expect_foreground NAME LINE OWNER: the window of LINE is the foreground window and owned
# (directly or through the platform's helper windows) by OWNER.
expect_foreground() {
  local handle owner foreground
  IFS=$'\t' read -r handle owner foreground _ <<<"$2"
  [ "$owner" = "$3" ] || failed "$1: owned by $owner, expected the main dialog $3"
  [ "$foreground" = 1 ] || failed "$1: not the foreground window"
}

# --- 1. Icon; typed path saved at Escape ---------------------------------------------------
caption="Ostrel Decoder smoke test"
prepare "$out/run" "$caption"
if start "$out/run" "$caption"; then
  icons=$(xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -oE 'Icon \([0-9]+ x [0-9]+\)' |
    sort -u | tr '\n' ' ' || true)
  [ "$icons" = "Icon (16 x 16) Icon (32 x 32) " ] ||
    failed "the main dialog carries the icons '$icons', expected 16 and 32 pixels"
  import -window root "$out/main_dialog.png"
  # From the first control, three tabs reach the result box, whose text is then selected;
  # the typed text replaces it (no shifted characters: the virtual display's keyboard map
  # need not have them).
  press "$window" Tab Tab Tab
  xdotool type --window "$window" --delay 20 'e\typed\video.avi' 2>/dev/null
  sleep 1
  import -window root "$out/main_dialog_typed.png"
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

# convert_run NAME MODE SIZE FRAMES: a conversion through the dialogs of a recording made
# by ostrel-mkrec. Convert; in the compression options dialog Enter (OK), or Escape
# (Cancel) with MODE options-cancel; with MODE reader-cancel the trace viewer clicks Cancel
# inside the reader's work, with MODE key-cancel the progress dialog's Cancel is pressed
# once pictures were written; Enter in the outcome box, whose text becomes `outcome`;
# Escape. `avi` becomes the first output file, `pictures` its picture count.
convert_run() {
  local name=$1 mode=$2 size=$3 frames=$4
  local conv="$out/$name"
  mkdir -p "$conv/out"
  "$native_bin/ostrel-mkrec" "$conv/record.bin" --size "$size" --frames "$frames" --tone 440 \
    >/dev/null
  if [ "$mode" = reader-cancel ]; then
    (cd "$win_bin" && exec wine ostrel-cancel-in-reader.exe 30) >"$conv/viewer.log" 2>&1 &
    viewer_pid=$!
    sleep 2  # its window must exist before the run's first trace line
  fi
  caption="Ostrel Decoder $name test"
  prepare "$conv/run" "$caption" "$conv/record.bin" "$conv/out/video.avi"
  pictures=0 outcome="" avi=""
  if ! start "$conv/run" "$caption"; then
    failed "$name: the main dialog did not appear"
    return
  fi
  local main
  main=$(probe_wait 20 "\$4 == \"$caption\"" | cut -f1 || true)
  press "$window" Tab Tab Tab Tab space  # the Convert button
  local options
  options=$(probe_wait 60 '$4 == "Video Compression"' || true)
  if [ -z "$options" ]; then
    failed "$name: the compression options dialog did not appear"
    close "$window"
    return
  fi
  expect_foreground "$name: the compression options dialog" "$options" "$main"
  sleep 1
  import -window root "$out/${name}_compress_options.png"
  if [ "$mode" = options-cancel ]; then
    xdotool key Escape  # Cancel, to the window with the keyboard focus
  else
    xdotool key Return  # OK
  fi
  if [ "$mode" = key-cancel ]; then
    local progress
    progress=$(wait_window 60 --onlyvisible --name '^Encode processing$' || true)
    if [ -z "$progress" ]; then
      failed "$name: the progress dialog did not appear"
    else
      # Cancel, the dialog's only button, at once: the pictures are written while the next
      # ones are decoded, so the walk may be over within a second or two. A key sent while
      # the dialog is still taking the focus can be lost on a loaded machine, so it is pressed
      # again until the outcome box is up; further presses only set the same flag again.
      press "$progress" space
      import -window root "$out/${name}_progress.png"
      for _ in $(seq 20); do
        probe_wait 1 '$4 == "" && $5 ~ /(^| [|] )OK( [|] |$)/' >/dev/null && break
        press "$progress" space
      done
    fi
  fi
  # The outcome box: empty caption, owned by the main dialog. "Break by user" comes while
  # the last file is still open, which is finished after the box.
  local box
  box=$(probe_wait 240 '$4 == "" && $5 ~ /(^| [|] )OK( [|] |$)/' || true)
  if [ -n "$box" ]; then
    outcome=$(cut -f5 <<<"$box" | sed -e 's/ | OK$//' -e 's/^OK | //')
    expect_foreground "$name: the outcome box" "$box" "$main"
    sleep 1
    import -window root "$out/${name}_outcome.png"
    xdotool key Return  # OK, without focusing the box first
    probe_gone 10 "$(cut -f1 <<<"$box")" || failed "$name: Enter did not close the outcome box"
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
  if [ -n "$viewer_pid" ]; then
    kill "$viewer_pid" 2>/dev/null || true
    wait "$viewer_pid" 2>/dev/null || true
    viewer_pid=""
    grep -q 'pressed Cancel inside the reader' "$conv/viewer.log" ||
      failed "$name: the trace viewer did not press Cancel"
  fi
  [ "$status" -eq 1 ] || failed "$name: exit code $status, expected 1"
  avi=$(ls "$conv"/out/video_*N1.avi 2>/dev/null | head -1 || true)
  if [ -z "$avi" ]; then
    failed "$name: no output file"
    return
  fi
  # Packets counted one by one: ffprobe's packet count says N/A for a stream without any.
  pictures=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 "$avi" |
    wc -l)
  "$native_bin/ostrel" verify "$avi" >/dev/null 2>&1 || failed "$name: integrity mark"
}

# audio_of FILE: the codec of its audio stream, empty when it has none.
audio_of() {
  ffprobe -v error -select_streams a:0 -show_entries stream=codec_name \
    -of default=noprint_wrappers=1:nokey=1 "$1" || true
}

# --- 2. A whole conversion, 3. the compression dialog cancelled, 4. a cancelled run --------
if [ -n "$native_bin" ] && [ $fail -eq 0 ]; then
  convert_run conversion whole 176x144 50
  [ "$outcome" = "File successfully created" ] || failed "conversion: outcome '$outcome'"
  [ "$pictures" = 50 ] || failed "conversion: $pictures pictures, expected 50"
  [ -z "$avi" ] || [ "$(audio_of "$avi")" = pcm_u8 ] || failed "conversion: no pcm_u8 audio"

  convert_run options-cancel options-cancel 176x144 50
  [ "$outcome" = "Break by user" ] || failed "options-cancel: outcome '$outcome'"
  if [ -n "$avi" ]; then
    [ "$(ffprobe -v error -select_streams v -show_entries stream=codec_type \
      -of default=noprint_wrappers=1:nokey=1 "$avi")" = video ] ||
      failed "options-cancel: ffprobe finds no video stream"
    [ "$pictures" = 0 ] || failed "options-cancel: $pictures pictures, expected 0"
    [ -z "$(audio_of "$avi")" ] || failed "options-cancel: an audio stream"
  fi

  for run in reader-cancel key-cancel; do
    convert_run "$run" "$run" 352x288 1500
    [ "$outcome" = "Break by user" ] || failed "$run: outcome '$outcome'"
    if [ "$pictures" -le 0 ] || [ "$pictures" -ge 1500 ]; then
      failed "$run: $pictures pictures, expected some but fewer than 1500"
    fi
    [ -z "$avi" ] || [ "$(audio_of "$avi")" = pcm_u8 ] || failed "$run: no pcm_u8 audio"
    summary="${summary:-}; $run after $pictures of 1500 pictures"
  done
fi

[ $fail -eq 0 ] && echo "gui smoke: icon, typed path saved at Escape${native_bin:+; Convert, compression dialog and outcome box in the foreground, answered by Enter, AVI read back and mark intact; compression dialog cancelled: video stream, 0 pictures, mark intact${summary:-}: Break by user} (screenshots in $out) - ok"
exit $fail
