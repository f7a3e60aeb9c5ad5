#!/usr/bin/env bash
# Installs the Debian packages the build needs and unpacks JUCE 8 from Debian's
# source package into .deps/, with the patches in scripts/juce-patches/ applied. Idempotent,
# and silent when everything is present.
#   --tests   also the outside hosts and tools the tests use
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JUCE_VERSION="8.0.6+ds-2"
JUCE_SUITE="trixie"
DEPS="$ROOT/.deps"
JUCE_DIR="$DEPS/juce"
STAMP="$JUCE_DIR/.tovrin-version"
PATCHES=("$ROOT"/scripts/juce-patches/*.patch)
# The unpacked tree is current when it is this version with these patches.
TREE_ID="$JUCE_VERSION $(cat "${PATCHES[@]}" | sha256sum | cut -c1-16)"

PACKAGES=(
  build-essential cmake ninja-build pkg-config dpkg-dev patch xz-utils debian-archive-keyring
  libfreetype-dev libfontconfig-dev libjpeg-dev libpng-dev zlib1g-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libasound2-dev libjack-jackd2-dev
  libflac-dev libebur128-dev libgtest-dev libgmock-dev libbenchmark-dev libxsimd-dev clang clang-14 libclang-rt-14-dev
  xvfb x11-utils xdotool fonts-dejavu-core
)
# LV2 hosts and a JACK server for the plug-in and the program, a DAW (Ardour, run headless),
# Debian's package checker, and an emulator of CPUs with and without AVX2 for the kernels'
# two targets.
if [ "${1:-}" = "--tests" ]; then
  PACKAGES+=(lilv-utils jalv jackd2 ardour lintian qemu-user strace)
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$TREE_ID" ]; then
  exit 0
fi

echo "setup: fetching JUCE $JUCE_VERSION source package"
. /etc/os-release
mirror_uri() {
  apt-get indextargets --format '$(REPO_URI)' "Codename: $VERSION_CODENAME" "Label: Debian" \
    "Identifier: Packages" 2>/dev/null | head -n1
}
MIRROR="$(mirror_uri)"
if [ -z "$MIRROR" ]; then
  as_root apt-get update -qq
  MIRROR="$(mirror_uri)"
fi
[ -n "$MIRROR" ] || { echo "setup: no Debian mirror in the apt configuration" >&2; exit 1; }

APT_DIR="$DEPS/apt"
rm -rf "$APT_DIR" "$JUCE_DIR"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $MIRROR $JUCE_SUITE main" \
  > "$APT_DIR/sources.list"
APT_OPTS=(
  -o "Dir::Etc::sourcelist=$APT_DIR/sources.list" -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
  -o "APT::Sandbox::User=root"
)
apt-get "${APT_OPTS[@]}" update -qq
(cd "$APT_DIR/src" && apt-get "${APT_OPTS[@]}" source -qq --only-source "juce=$JUCE_VERSION" >/dev/null)
src="$(find "$APT_DIR/src" -mindepth 1 -maxdepth 1 -type d -name 'juce-*' | head -n1)"
[ -n "$src" ] && [ -f "$src/CMakeLists.txt" ] || { echo "setup: JUCE source not unpacked" >&2; exit 1; }
for patch_file in "${PATCHES[@]}"; do
  patch -d "$src" -p1 --forward --quiet <"$patch_file" || { echo "setup: $patch_file does not apply" >&2; exit 1; }
done
mv "$src" "$JUCE_DIR"
rm -rf "$APT_DIR"
echo "$TREE_ID" > "$STAMP"
