#!/usr/bin/env bash
# The LV2 plug-in in hosts nobody here wrote: lv2info lists it with its name, author, ports
# (the key's two marked as a side chain) and presets (Default and the factory presets); jalv runs it for a few seconds under a JACK
# server, lists its presets, loads one and quits on SIGTERM.   Usage: lv2-hosts.sh BUNDLE URI
set -euo pipefail
BUNDLE="$1"
URI="$2"
WORK="$(mktemp -d)"
. "$(dirname "$0")/jack-server.sh"
trap '[ -n "${JALV_PID:-}" ] && kill -9 "$JALV_PID" 2>/dev/null; stop_jack_server; rm -rf "$WORK"' EXIT

# Only this bundle's folder, so an installed copy cannot stand in for it.
export LV2_PATH="$(dirname "$BUNDLE")"

lv2info "$URI" >"$WORK/lv2info.txt" 2>&1 || fail "lv2info does not know $URI" "$WORK/lv2info.txt"
expect_info() {
  grep -Eq "$1" "$WORK/lv2info.txt" || fail "lv2info does not show /$1/" "$WORK/lv2info.txt"
}
expect_info "^\s+Name:\s+Tovrin Channel Strip$"
expect_info "^\s+Author:\s+Tovrin Audio$"
expect_info "^\s+Author Email:\s+mailto:info@tovrin.audio$"
expect_info "^\s+Author Homepage:\s+https://tovrin.audio$"
expect_info "^\s+Presets:"
for preset in "Default" "Vocal - Gentle" "Kick" "Backing Vocals - Wide"; do
  expect_info "^\s+$preset$"
done
for symbol in audio_in_1 audio_in_2 audio_in_3 audio_in_4 audio_out_1 audio_out_2; do
  expect_info "^\s+Symbol:\s+$symbol$"
done
[ "$(grep -c "AudioPort" "$WORK/lv2info.txt")" = 6 ] || fail "lv2info does not show six audio ports" "$WORK/lv2info.txt"
# The key's two inputs, and only they, are a side chain that a host may leave unconnected.
port_block() { awk -v symbol="$1" '/^\tPort [0-9]+:/ { if (found) exit; block = "" } { block = block $0 "\n" } $1 == "Symbol:" && $2 == symbol { found = 1 } END { if (found) printf "%s", block }' "$WORK/lv2info.txt"; }
for symbol in audio_in_3 audio_in_4; do
  port_block "$symbol" | grep -q "lv2core#isSideChain" || fail "$symbol is not marked as a side chain" "$WORK/lv2info.txt"
  port_block "$symbol" | grep -q "lv2core#connectionOptional" || fail "$symbol is not optional" "$WORK/lv2info.txt"
done
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
  ! port_block "$symbol" | grep -q "isSideChain" || fail "$symbol is marked as a side chain" "$WORK/lv2info.txt"
done

start_jack_server
# jalv reads commands from its standard input, here a pipe held open until the end.
mkfifo "$WORK/commands"
jalv -n tovrin-lv2-test -x "$URI" <"$WORK/commands" >"$WORK/jalv.log" 2>&1 &
JALV_PID=$!
exec 3>"$WORK/commands"
sleep 1
echo presets >&3
sleep 1
# A factory preset chosen as a host chooses one: the plug-in takes it and runs on.
echo "preset $(sed -n 's/^<\(.*\)>$/\1/p' "$BUNDLE/manifest.ttl" | grep ':preset' | tail -n1)" >&3
sleep 2
kill -0 "$JALV_PID" 2>/dev/null || fail "jalv ended early" "$WORK/jalv.log"
jack_lsp >"$WORK/ports.txt"
for port in audio_in_1 audio_in_2 audio_in_3 audio_in_4 audio_out_1 audio_out_2; do
  grep -qx "tovrin-lv2-test:$port" "$WORK/ports.txt" || fail "jalv did not register $port" "$WORK/ports.txt" "$WORK/jalv.log"
done
kill -TERM "$JALV_PID"
status=0
wait "$JALV_PID" || status=$?
JALV_PID=
exec 3>&-
# jalv's output reaches the file when it ends.
for preset in "Default" "Kick" "Backing Vocals - Wide"; do
  grep -q "($preset)" "$WORK/jalv.log" || fail "jalv did not list the preset $preset" "$WORK/jalv.log"
done
[ "$status" = 0 ] || fail "jalv exited with status $status on SIGTERM" "$WORK/jalv.log"
echo "lv2info and jalv: passed"
