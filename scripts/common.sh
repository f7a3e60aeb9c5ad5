# Shared by install.sh, package.sh and test.sh: set-up and the configured build folder.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TOVRIN_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"

"$ROOT/scripts/setup.sh" ${SETUP_OPTIONS:-}

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  echo "build: configuring $BUILD_DIR (JUCE's build helper is compiled first, about two minutes)"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi

# build MESSAGE [cmake --build arguments]: builds what is out of date. MESSAGE is said when
# the first step starts, so nothing is printed when everything is up to date; on a terminal a
# status line then follows the build's steps. The build's output is printed when it fails.
build() {
  local message="$1" log status terminal=0
  shift
  [ -t 1 ] && terminal=1
  log="$(mktemp)"
  set +e
  cmake --build "$BUILD_DIR" -j "$JOBS" "$@" 2>&1 | tee "$log" | awk -v message="$message" -v terminal="$terminal" '
    /^\[[0-9]+\/[0-9]+\] (Building|Linking|Generating|Automatic)/ {
      if (!said) { print message; said = 1 }
      if (terminal) printf "\r\033[K  %s", substr($0, 1, 110)
      fflush()
    }
    END { if (said && terminal) printf "\r\033[K" }'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" != 0 ]; then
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
LV2_URI="$(sed -n 's/^set(TOVRIN_LV2_URI "\(.*\)")$/\1/p' "$ROOT/CMakeLists.txt")"
FORMAT_TARGETS=(--target TovrinChannelStrip_VST3 TovrinChannelStrip_LV2 TovrinChannelStrip_Standalone TovrinRender)
RENDER_PROGRAM="$PROGRAM_NAME-render"

# The desktop entry of the standalone program, which runs EXEC.
desktop_entry() {
  sed "s|@EXEC@|$1|" "$ROOT/packaging/$PROGRAM_NAME.desktop.in"
}
