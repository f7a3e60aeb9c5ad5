#!/usr/bin/env bash
# Builds everything that is out of date and runs every test. Tests run with HOME and the
# XDG folders in a temporary folder, so the user's own presets are never touched.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build

. "$ROOT/scripts/virtual-display.sh"
start_virtual_display

TEST_HOME="$(mktemp -d)"
trap 'stop_virtual_display; rm -rf "$TEST_HOME"' EXIT
export HOME="$TEST_HOME" XDG_CONFIG_HOME="$TEST_HOME/.config" XDG_DATA_HOME="$TEST_HOME/.local/share" \
       XDG_CACHE_HOME="$TEST_HOME/.cache" XDG_STATE_HOME="$TEST_HOME/.local/state"

ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j "$JOBS"
