# Sourced by the program tests: a JACK server of their own with the dummy driver (no sound
# card needed), under a name no other server has, stopped by its PID.

# start_jack_server: starts the server and waits until clients can reach it.
start_jack_server() {
  export JACK_DEFAULT_SERVER="tovrin-test-$$"
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
  JACK_PID=$!
  for _ in $(seq 100); do
    jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the JACK server did not start:" >&2
  cat "$WORK/jackd.log" >&2
  return 1
}

stop_jack_server() {
  if [ -n "${JACK_PID:-}" ]; then
    kill "$JACK_PID" 2>/dev/null || true
    wait "$JACK_PID" 2>/dev/null || true
    JACK_PID=
  fi
}

# fail MESSAGE [FILE...]: prints the message and the files, and ends the test.
fail() {
  echo "FAILED: $1" >&2
  shift
  for file in "$@"; do
    echo "--- $file" >&2
    cat "$file" >&2
  done
  exit 1
}
