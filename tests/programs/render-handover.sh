#!/usr/bin/env bash
# "tovrin-channel-strip render ..." hands its arguments to the renderer installed beside the
# program, also when the program is started through PATH from another folder: with no display
# it renders a file, its help is the renderer's, and the renderer's exit status comes back. Both
# programs answer --help and --version and end.   Usage: render-handover.sh PROGRAM
set -euo pipefail
PROGRAM="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$HOME"

fail() {
  echo "render hand-over: $1" >&2
  [ -n "${2:-}" ] && cat "$2" >&2
  exit 1
}

# One second of 16-bit mono silence at 48 kHz: a 44-byte header and 96000 bytes of zeros.
{
  printf 'RIFF\x24\x77\x01\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\xbb\x00\x00\x00\x77\x01\x00\x02\x00\x10\x00'
  printf 'data\x00\x77\x01\x00'
  head -c 96000 /dev/zero
} >"$WORK/in.wav"

cd "$WORK"
env -u DISPLAY "$PROGRAM" render in.wav -o out.wav >render.log 2>&1 || fail "the render failed" render.log
grep -q "in.wav -> out.wav" render.log || fail "no result line" render.log
# Its "data" chunk holds the same 96000 bytes.
od -An -tx1 -v out.wav | tr -d ' \n' | grep -q '6461746100770100' || fail "the output is not a second of 16-bit mono"

status=0
env -u DISPLAY "$PROGRAM" render gone.wav -o none.wav >missing.log 2>&1 || status=$?
[ "$status" = 1 ] || fail "a missing input gave exit status $status, not 1" missing.log
grep -q "no such file" missing.log || fail "no message for a missing input" missing.log

env -u DISPLAY "$PROGRAM" render --help | grep -q "^usage: tovrin-channel-strip-render" || fail "render --help is not the renderer's"

# Started through PATH from another folder, it still finds the renderer beside itself.
mkdir "$WORK/elsewhere"
(cd "$WORK/elsewhere" && env -u DISPLAY PATH="$(dirname "$PROGRAM"):$PATH" "$(basename "$PROGRAM")" render ../in.wav -o ../again.wav \
  >../path.log 2>&1) || fail "started through PATH, render failed" "$WORK/path.log"
[ -f "$WORK/again.wav" ] || fail "started through PATH, render wrote nothing" "$WORK/path.log"

# Both programs answer --help and --version and end, window or not.
timeout 20 env -u DISPLAY "$PROGRAM" --help >help.log 2>&1 || fail "--help did not end by itself" help.log
grep -q "^usage: tovrin-channel-strip$" help.log || fail "--help printed no usage" help.log
timeout 20 env -u DISPLAY "$PROGRAM" --version | grep -qx "tovrin-channel-strip 1.0.0" || fail "--version printed no version"
timeout 20 env -u DISPLAY "$PROGRAM" render --version | grep -qx "tovrin-channel-strip-render 1.0.0" \
  || fail "render --version printed no version"
