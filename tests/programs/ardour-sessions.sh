#!/usr/bin/env bash
# The strip in Ardour, headless (ardour7-lua and ardour7-export from Debian's ardour package, on
# its dummy audio backend): a track of a recorded 1 kHz tone with the strip on it, saved with HQ
# off and with HQ on, each session reopened. Reopened with HQ on, Ardour reports the strip's
# latency (5 samples at 48 kHz; none with HQ off), and the two sessions' exports line up within
# half a sample at 1 kHz: the host compensates. Ardour's preset menu holds the factory presets,
# and one chosen there sets its values. Both formats.
#   Usage: ardour-sessions.sh VST3_BUNDLE LV2_BUNDLE SIGNAL_DELAY
set -euo pipefail
VST3="$1"
LV2="$2"
SIGNAL_DELAY="$3"
SCRIPTS="$(cd "$(dirname "$0")" && pwd)/ardour"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "ardour-sessions: $1" >&2
  [ -n "${2:-}" ] && tail -n 30 "$2" >&2
  exit 1
}

# Ardour's configuration, plug-in cache and the strip's presets stay in the work folder; only
# these two bundles are found.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache" \
       XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
ln -s "$LV2" "$HOME/.lv2/"
# Ardour takes its scanner's index of a VST3 only when the index is newer than the module: a
# copy dated a minute back stays older than the index even right after a build.
cp -R "$VST3" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -h -d '1 minute ago' {} +
export LV2_PATH="$HOME/.lv2"
unset DISPLAY

# ardour SCRIPT ARGS...: runs one of the Lua scripts, its output in $WORK/log.
ardour() {
  timeout 120 ardour7-lua "$SCRIPTS/$1" "${@:2}" >"$WORK/log" 2>&1 || fail "$1 ${*:2} failed" "$WORK/log"
}

# export_session SESSION: exports its master bus to SESSION.wav. ardour7-export 7.3 now and then
# aborts in its own teardown (a double free in its PortExportChannel, in sessions without any
# plug-in too), the same fault now and then ends in a segmentation fault instead (a core's stack:
# ExportGraphBuilder::reset from ExportHandler::finish_timespan, freeing what was freed, with no
# plug-in code on it), and it rarely hangs as the export starts (its butler thread waiting on
# itself); an export that aborted, crashed so or ran for a minute (it takes seconds) runs again,
# up to five times.
export_session() {
  local attempt status
  for attempt in 1 2 3 4 5; do
    status=0
    timeout -k 5 60 ardour7-export -b float -o "$1.wav" "$1" session >"$WORK/log" 2>&1 || status=$?
    case "$status" in
      124 | 134 | 137 | 139) echo "ardour7-export ended with status $status; exporting $1 again" >>"$WORK/retries" ;;
      *) return "$status" ;;
    esac
  done
  return 1
}

# Ardour indexes VST3 plug-ins with its scanner before a session can use them.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/$(basename "$VST3")" \
  >"$WORK/log" 2>&1 || fail "Ardour's VST3 scanner failed" "$WORK/log"

ardour record.lua "$WORK/recorded" recorded

for format in VST3 LV2; do
  exports=()
  for hq in off on; do
    session="$WORK/$format-$hq"
    cp -R "$WORK/recorded" "$session"
    mv "$session/recorded.ardour" "$session/session.ardour"
    rm -f "$session/recorded.ardour.bak" "$session/recorded.pending"
    ardour insert.lua "$session" session "$format"
    if [ "$hq" = off ]; then
      # The factory presets in Ardour's own preset menu; "Kick" chosen there sets its values
      # (+4 dB on a 48 dB range, the bell on) in the VST3's controls, which Ardour shows.
      ardour presets.lua "$session" session
      for preset in "Default" "Vocal - Gentle" "Kick" "Backing Vocals - Wide"; do
        grep -q "^preset $preset [^ ]" "$WORK/log" && ! grep -q "^preset $preset none" "$WORK/log" \
          || fail "Ardour's preset menu lacks the $format's \"$preset\"" "$WORK/log"
      done
      if [ "$format" = VST3 ]; then
        grep -q "^control LF Bell 1" "$WORK/log" && grep -q "^control LF Gain 0.58333" "$WORK/log" \
          || fail "Kick from Ardour's preset menu did not set its values" "$WORK/log"
      fi
    fi
    if [ "$hq" = on ]; then
      find "$session" \( -name session.ardour -o -name state.ttl \) -exec perl "$SCRIPTS/switch-hq-on.pl" {} + \
        || fail "no HQ setting found in the $format state saved in $session"
    fi

    ardour latency.lua "$session" session
    latency="$(sed -n 's/^latency \([0-9]*\)$/\1/p' "$WORK/log")"
    expected=0
    [ "$hq" = on ] && expected=5
    [ "$latency" = "$expected" ] || fail "$format with HQ $hq reopens with a latency of '${latency}', not $expected" "$WORK/log"

    export_session "$session" || fail "the $format session with HQ $hq did not export" "$WORK/log"
    exports+=("$session.wav")
  done

  # Within a quarter of the tone's 48-sample period either way.
  delay="$("$SIGNAL_DELAY" "${exports[0]}" "${exports[1]}" 12)"
  awk -v d="$delay" 'BEGIN { exit !(d > -0.5 && d < 0.5) }' \
    || fail "$format: the export with HQ on runs $delay samples late against the one with HQ off"
  echo "$format: latency 5 with HQ on, 0 off; exports aligned within $delay samples"
done
[ -f "$WORK/retries" ] && cat "$WORK/retries"
exit 0
