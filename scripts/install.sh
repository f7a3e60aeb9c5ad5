#!/usr/bin/env bash
# Installs what the machine lacks, builds the plug-in in its three formats and installs them
# for the user: the VST3 into ~/.vst3, the LV2 into ~/.lv2, and the standalone program into
# ~/.local/bin, beside the offline renderer, with a desktop entry and an icon under
# ~/.local/share. Says what it does, a line per step; silent when everything is built and
# installed already.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build "install: building the VST3, the LV2, the standalone program and the renderer (the first build takes about eight minutes)" \
  "${FORMAT_TARGETS[@]}"

# install_copy SOURCE DESTINATION: replaces DESTINATION with SOURCE when they differ.
install_copy() {
  [ -e "$1" ] || { echo "install: $1 was not built" >&2; exit 1; }
  if ! diff -rq "$1" "$2" >/dev/null 2>&1; then
    mkdir -p "$(dirname "$2")"
    rm -rf "$2"
    cp -R "$1" "$2"
    echo "install: $2"
  fi
}

install_copy "$ARTEFACTS/VST3/$VST3_BUNDLE" "$HOME/.vst3/$VST3_BUNDLE"
install_copy "$ARTEFACTS/LV2/$LV2_BUNDLE" "$HOME/.lv2/$LV2_BUNDLE"
install_copy "$ARTEFACTS/Standalone/$STANDALONE_PROGRAM" "$HOME/.local/bin/$PROGRAM_NAME"
install_copy "$BUILD_DIR/$RENDER_PROGRAM" "$HOME/.local/bin/$RENDER_PROGRAM"

entry="$(mktemp)"
desktop_entry "$HOME/.local/bin/$PROGRAM_NAME" >"$entry"
install_copy "$entry" "$HOME/.local/share/applications/$PROGRAM_NAME.desktop"
rm -f "$entry"
install_copy "$ROOT/packaging/$PROGRAM_NAME.svg" "$HOME/.local/share/icons/hicolor/scalable/apps/$PROGRAM_NAME.svg"
