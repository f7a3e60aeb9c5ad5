#!/usr/bin/env bash
# The standalone program on a display, as a user starts it: with no audio device it opens
# its window at the editor's size, says in the title that no device is open, and on SIGTERM
# saves its settings and exits with status 0; while a JACK server runs it plays through it;
# a click on its close button ends it as cleanly.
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

# The window's close button, drawn by JUCE at the right end of its title bar.
click_close_button() {
  read -r x y width < <(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                                                      /Width:/ { w = $2 } END { print x, y, w }')
  xdotool mousemove $((x + width - 21)) $((y + 13)) click 1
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

rm -f "$SETTINGS"
start_program
sleep 1
quit_program click_close_button
grep -q 'name="filterState"' "$SETTINGS" || fail "the strip's state was not saved on closing" "$SETTINGS"
echo "standalone program: passed"
