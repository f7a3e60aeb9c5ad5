#!/usr/bin/env bash
# With DISPLAY unset, both formats load, process, save and restore through JUCE's hosting
# without trying to reach any X server: every connect() of the host test program and of the
# plug-ins it loads is traced, and none may go to an X server's socket (/tmp/.X11-unix/X<n>,
# abstract or not) or port (TCP 6000 to 6063).   Usage: no-display.sh HOST_TESTS
set -euo pipefail
HOST_TESTS="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

status=0
env -u DISPLAY strace -f -qq -e trace=connect -o "$WORK/trace" "$HOST_TESTS" --gtest_brief=1 \
  --gtest_filter='Formats/Host.InstanceAnswersLikeAnAudioEffect/*:Formats/Host.ParametersSetByTheHostReachTheSoundOnTheNextBlock/*:Formats/Host.StateSavedByTheHostRestoresIntoASecondInstance/*:Formats/Host.RestoredValuesAreExactlyTheStatesWhateverTheHostSetBefore/*' \
  >"$WORK/output" 2>&1 || status=$?
if [ "$status" != 0 ] || ! grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' "$WORK/output"; then
  cat "$WORK/output" >&2
  echo "the host tests did not pass" >&2
  exit 1
fi

if grep -E 'X11-unix|htons\(60([0-5][0-9]|6[0-3])\)' "$WORK/trace" >&2; then
  echo "an X server was contacted with DISPLAY unset" >&2
  exit 1
fi
