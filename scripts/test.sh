#!/usr/bin/env bash
# Builds everything that is out of date and runs every test: the unit, real-time, window and
# host tests (the VST3 and LV2 through JUCE's hosting, the LV2 in lv2info and jalv, the
# standalone program, the kernels on CPUs emulated without AVX and with AVX2); the Debian
# package, checked by lintian and loaded from its unpacked files, its program handing "render"
# to its renderer; then the tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# fuzzers for a bounded time, and the threaded tests under ThreadSanitizer.
#   --quick   the first stage only
# Builds and tests run with HOME and the XDG folders in a temporary folder, so the user's own
# presets are never touched.
set -euo pipefail
SETUP_OPTIONS=--tests
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

QUICK=0
[ "${1:-}" = "--quick" ] && QUICK=1
FUZZ_SECONDS="${TOVRIN_FUZZ_SECONDS:-60}"

. "$ROOT/scripts/virtual-display.sh"
TEST_HOME="$(mktemp -d)"
PACKAGE_ROOT="$(mktemp -d)"
trap 'stop_virtual_display; rm -rf "$TEST_HOME" "$PACKAGE_ROOT"' EXIT

# The build too: its manifest helpers load the plug-in, which writes its presets folder.
export HOME="$TEST_HOME" XDG_CONFIG_HOME="$TEST_HOME/.config" XDG_DATA_HOME="$TEST_HOME/.local/share" \
       XDG_CACHE_HOME="$TEST_HOME/.cache" XDG_STATE_HOME="$TEST_HOME/.local/state"
build "build: the plug-in in its three formats, the tests, benchmarks and tools"
start_virtual_display

echo "== tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j "$JOBS"
[ "$QUICK" = 1 ] && exit 0

echo "== Debian package"
DEB="$("$ROOT/scripts/package.sh" | tail -n1)"
echo "$(basename "$DEB"), $(du -k "$DEB" | cut -f1) KiB"
# Errors and warnings fail the stage; lintian says that it runs as root on stderr.
lintian --fail-on error,warning "$DEB" 2>/dev/null
dpkg-deb -x "$DEB" "$PACKAGE_ROOT"
for file in "usr/bin/$PROGRAM_NAME" "usr/share/applications/$PROGRAM_NAME.desktop" \
            "usr/share/doc/$PROGRAM_NAME/copyright" "usr/share/doc/$PROGRAM_NAME/README.md.gz"; do
  [ -f "$PACKAGE_ROOT/$file" ] || { echo "the package lacks /$file" >&2; exit 1; }
done
# The unpacked plug-ins through JUCE's hosting, in outside LV2 hosts, and the unpacked program.
TOVRIN_VST3_BUNDLE="$PACKAGE_ROOT/usr/lib/vst3/$VST3_BUNDLE" TOVRIN_LV2_BUNDLE="$PACKAGE_ROOT/usr/lib/lv2/$LV2_BUNDLE" \
  "$BUILD_DIR/tests/HostTests" --gtest_brief=1 \
  --gtest_filter="Formats/Host.FindsOne*:Formats/Host.SeesTheParameters*:Formats/Host.EveryOrder*:HostVst3.*:FormatState.*"
"$ROOT/tests/programs/lv2-hosts.sh" "$PACKAGE_ROOT/usr/lib/lv2/$LV2_BUNDLE" "$LV2_URI"
"$ROOT/tests/programs/standalone.sh" "$PACKAGE_ROOT/usr/bin/$PROGRAM_NAME"
"$ROOT/tests/programs/render-handover.sh" "$PACKAGE_ROOT/usr/bin/$PROGRAM_NAME"

# A sanitizer build: clang, the plug-in and its tests instrumented, no benchmarks.
configure_sanitized() {
  local dir="$1" sanitizers="$2" fuzzers="$3"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTOVRIN_SANITIZE="$sanitizers" -DTOVRIN_BUILD_FUZZERS="$fuzzers" -DTOVRIN_BUILD_BENCHMARKS=OFF >/dev/null
  fi
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/lsan.supp:print_suppressions=0"
# Races only: restoring a state nests more of JUCE's locks than the lock-order checker can
# track, and its failed internal check then hangs the runtime.
export TSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/tsan.supp:halt_on_error=1:detect_deadlocks=0"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_DIR="$ROOT/build-asan"
configure_sanitized "$ASAN_DIR" "address,undefined" ON
BUILD_DIR="$ASAN_DIR" build "build: the VST3 and the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir "$ASAN_DIR" --output-on-failure --timeout 1200 -j "$JOBS"

echo "== fuzzers, ${FUZZ_SECONDS} s each"
for fuzzer in StateFuzzer PresetFuzzer InputFuzzer; do
  corpus="$(mktemp -d)"
  seeds="$ROOT/fuzz/corpus/$(echo "${fuzzer%Fuzzer}" | tr "[:upper:]" "[:lower:]")"
  log="$(mktemp)"
  status=0
  "$ASAN_DIR/fuzz/$fuzzer" "$corpus" "$seeds" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 >"$log" 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|Done)" "$log" || true
  rm -rf "$corpus"
  [ "$status" = 0 ] || { cat "$log" >&2; rm -f "$log"; echo "$fuzzer failed" >&2; exit 1; }
  rm -f "$log"
done

echo "== threaded tests under ThreadSanitizer"
TSAN_DIR="$ROOT/build-tsan"
configure_sanitized "$TSAN_DIR" "thread" OFF
# The threaded tests are host tests; the real-time tests' counting operator new clashes with
# ThreadSanitizer's own.
BUILD_DIR="$TSAN_DIR" build "build: the VST3 and the host tests under ThreadSanitizer" --target HostTests
ctest --test-dir "$TSAN_DIR" --output-on-failure --timeout 1200 -R "WhileAudio"
