# Sourced by test.sh: when there is no display, starts a virtual X server for the window
# tests and stops it on exit. JUCE's X code expects the atoms that a window manager would
# have interned, so they are interned on the bare server.
start_virtual_display() {
  [ -n "${DISPLAY:-}" ] && return 0

  local number=99
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done

  Xvfb ":$number" -screen 0 1600x1000x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  VIRTUAL_DISPLAY_PID=$!
  export DISPLAY=":$number"

  for _ in $(seq 50); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
  done

  local atom
  for atom in WM_PROTOCOLS WM_STATE WM_DELETE_WINDOW WM_TAKE_FOCUS WM_CHANGE_STATE _NET_WM_PING _NET_WM_STATE \
              _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE _NET_WM_WINDOW_TYPE \
              _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_FRAME_EXTENTS _NET_WM_ALLOWED_ACTIONS \
              _MOTIF_WM_HINTS; do
    xprop -root -f "$atom" 32a -set "$atom" "$atom"
  done
}

stop_virtual_display() {
  if [ -n "${VIRTUAL_DISPLAY_PID:-}" ]; then
    kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
    wait "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
  fi
}
