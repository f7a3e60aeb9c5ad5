#!/usr/bin/env bash
# The standalone program on a display, as a user starts it: with no audio device it opens
# its window at the editor's size, says in the title that no device is open, and on SIGTERM
# saves its settings and exits with status 0; while a JACK server runs it plays through it;
# the input, muted at first, stays unmuted once the user unmutes it; a click on its close
# button ends it as cleanly.
#   Usage: standalone.sh PROGRAM      (needs DISPLAY)
set -euo pipefail
PROGRAM="$1"
WORK="$(mktemp -d)"
. "$(dirname "$0")/jack-server.sh"
trap '[ -n "${APP_PID:-}" ] && kill -9 "$APP_PID" 2>/dev/null; stop_jack_server; rm -rf "$WORK"' EXIT

SETTINGS="$HOME/.config/Tovrin Channel Strip.settings"
[ -n "${DISPLAY:-}" ] || fail "no display"

start_program() {
  "$PROGRAM" >"$WORK/program.log" 2>&1 &
  APP_PID=$!
  WINDOW=
  for _ in $(seq 100); do
    WINDOW="$(xdotool search --pid "$APP_PID" --name "Tovrin Channel Strip" 2>/dev/null | head -n1 || true)"
    [ -n "$WINDOW" ] && return 0
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended at start" "$WORK/program.log"
    sleep 0.1
  done
  fail "no window appeared" "$WORK/program.log"
}

# quit_program [ACTION]: SIGTERM, or the given action; then the program must be gone within
# five seconds with status 0.
quit_program() {
  if [ $# -gt 0 ]; then "$@"; else kill -TERM "$APP_PID"; fi
  for _ in $(seq 50); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$APP_PID" 2>/dev/null && fail "still running five seconds after being asked to quit" "$WORK/program.log"
  status=0
  wait "$APP_PID" || status=$?
  APP_PID=
  [ "$status" = 0 ] || fail "exit status $status after being asked to quit" "$WORK/program.log"
}

# geometry WINDOW: prints the window's left, top, width and height on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                           /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

# click_in WINDOW DX DY: clicks the window at DX, DY from its left (from its right when DX is
# negative) and DY from its top.
click_in() {
  local x y width height
  read -r x y width height < <(geometry "$1")
  if [ "$2" -lt 0 ]; then x=$((x + width)); fi
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}

# The window's close button, drawn by JUCE at the right end of its title bar.
click_close_button() {
  click_in "$WINDOW" -21 13
}

# No audio device: no JACK server under this name, and no sound card on the test machines.
export JACK_DEFAULT_SERVER="tovrin-none-$$"
rm -f "$SETTINGS"
start_program
sleep 1
read -r width height < <(xwininfo -id "$WINDOW" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
[ "$width" -ge 1168 ] && [ "$height" -ge 400 ] || fail "window of ${width} x ${height}, smaller than the editor"
if [ ! -e /proc/asound/card0 ]; then
  xdotool getwindowname "$WINDOW" | grep -q "no audio device open" \
    || fail "the title does not say that no audio device is open: $(xdotool getwindowname "$WINDOW")"
fi
quit_program
grep -q 'name="filterState"' "$SETTINGS" || fail "the strip's state was not saved" "$SETTINGS"

# A running JACK server is chosen, and the program's ports appear in it.
rm -f "$SETTINGS"
start_jack_server
start_program
for _ in $(seq 50); do
  jack_lsp 2>/dev/null | grep -q "^Tovrin Channel Strip:out_1$" && break
  sleep 0.1
done
jack_lsp >"$WORK/ports.txt"
grep -q "^Tovrin Channel Strip:out_1$" "$WORK/ports.txt" || fail "the program did not use the JACK server" "$WORK/ports.txt" "$WORK/program.log"
[ "$(xdotool getwindowname "$WINDOW")" = "Tovrin Channel Strip" ] \
  || fail "the title does not show an open device: $(xdotool getwindowname "$WINDOW")"
quit_program
stop_jack_server

# The input starts muted against feedback, under JUCE's banner, which adds its height to the
# window. Unmuted from the banner's Settings button, it stays unmuted at the next launch, also
# when the program did not quit cleanly.
rm -f "$SETTINGS"
start_program
sleep 1
read -r _ _ _ muted_height < <(geometry "$WINDOW")
click_in "$WINDOW" -42 41
DIALOG=
for _ in $(seq 50); do
  DIALOG="$(xdotool search --all --pid "$APP_PID" --name "Audio/MIDI Settings" 2>/dev/null | head -n1 || true)"
  [ -n "$DIALOG" ] && break
  sleep 0.1
done
[ -n "$DIALOG" ] || fail "the banner's Settings button opened no settings" "$WORK/program.log"
sleep 0.5
click_in "$DIALOG" 186 23
sleep 0.5
grep -q 'name="shouldMuteInput" val="0"' "$SETTINGS" || fail "unmuting the input was not saved" "$SETTINGS"
kill -9 "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
start_program
sleep 1
read -r _ _ _ height < <(geometry "$WINDOW")
[ "$height" -lt "$muted_height" ] || fail "the input is muted again at the next launch (window ${height} high)"
quit_program
grep -q 'name="shouldMuteInput" val="0"' "$SETTINGS" || fail "the unmuted input was not kept" "$SETTINGS"

rm -f "$SETTINGS"
start_program
sleep 1
quit_program click_close_button
grep -q 'name="filterState"' "$SETTINGS" || fail "the strip's state was not saved on closing" "$SETTINGS"
echo "standalone program: passed"
