# Shared by install.sh, package.sh and test.sh: set-up and the configured build folder.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TOVRIN_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"

"$ROOT/scripts/setup.sh" ${SETUP_OPTIONS:-}

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  echo "build: configuring $BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi

# build MESSAGE [cmake --build arguments]: builds what is out of date, saying MESSAGE first;
# silent when everything is up to date. On a terminal the build shows its progress; elsewhere
# its output is printed only when it fails.
build() {
  local message="$1" log
  shift
  if cmake --build "$BUILD_DIR" "$@" -- -n 2>/dev/null | grep -q "^ninja: no work to do"; then
    return 0
  fi
  echo "$message"
  if [ -t 1 ]; then
    cmake --build "$BUILD_DIR" -j "$JOBS" "$@" || exit 1
    return 0
  fi
  log="$(mktemp)"
  if ! cmake --build "$BUILD_DIR" -j "$JOBS" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}

# The three formats, as built.
ARTEFACTS="$BUILD_DIR/TovrinChannelStrip_artefacts/Release"
VST3_BUNDLE="Tovrin Channel Strip.vst3"
LV2_BUNDLE="Tovrin Channel Strip.lv2"
STANDALONE_PROGRAM="Tovrin Channel Strip"
PROGRAM_NAME="tovrin-channel-strip"
FORMAT_TARGETS=(--target TovrinChannelStrip_VST3 TovrinChannelStrip_LV2 TovrinChannelStrip_Standalone)

# The desktop entry of the standalone program, which runs EXEC.
desktop_entry() {
  sed "s|@EXEC@|$1|" "$ROOT/packaging/$PROGRAM_NAME.desktop.in"
}
