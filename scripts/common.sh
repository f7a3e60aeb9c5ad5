# Shared by install.sh and test.sh: set-up and the configured build folder.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TOVRIN_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"

"$ROOT/scripts/setup.sh"

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi

# Builds the given targets quietly; prints the build's output only when it fails.
build() {
  local log
  log="$(mktemp)"
  if ! cmake --build "$BUILD_DIR" -j "$JOBS" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}
