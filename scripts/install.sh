#!/usr/bin/env bash
# Installs what the machine lacks, builds the VST3 plug-in and installs it into ~/.vst3.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build --target TovrinChannelStrip_VST3

BUNDLE_NAME="Tovrin Channel Strip.vst3"
SOURCE="$BUILD_DIR/TovrinChannelStrip_artefacts/Release/VST3/$BUNDLE_NAME"
DEST="$HOME/.vst3"
[ -d "$SOURCE" ] || { echo "install: $SOURCE was not built" >&2; exit 1; }

mkdir -p "$DEST"
if ! diff -rq "$SOURCE" "$DEST/$BUNDLE_NAME" >/dev/null 2>&1; then
  rm -rf "${DEST:?}/$BUNDLE_NAME"
  cp -R "$SOURCE" "$DEST/"
  echo "install: $DEST/$BUNDLE_NAME"
fi
