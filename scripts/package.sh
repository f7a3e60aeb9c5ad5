#!/usr/bin/env bash
# Builds the Debian package build/tovrin-channel-strip_<version>_<arch>.deb: the VST3 in
# /usr/lib/vst3, the LV2 in /usr/lib/lv2, the standalone program in /usr/bin with its desktop
# entry, icon and manual page, and the copyright (with the licence), changelog and README
# under /usr/share/doc. Prints the package's path.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build "package: building the VST3, the LV2 and the standalone program" "${FORMAT_TARGETS[@]}"

VERSION="$(sed -n 's/^project(TovrinChannelStrip VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
ARCH="$(dpkg --print-architecture)"
STAGE="$BUILD_DIR/package"
# dpkg-shlibdeps expects the files in debian/<package>/ below a folder with debian/control.
TREE="$STAGE/debian/$PROGRAM_NAME"
DOC="$TREE/usr/share/doc/$PROGRAM_NAME"
DEB="$BUILD_DIR/${PROGRAM_NAME}_${VERSION}_${ARCH}.deb"

rm -rf "$STAGE" "$DEB"
mkdir -p "$TREE/DEBIAN" "$TREE/usr/bin" "$TREE/usr/lib/vst3" "$TREE/usr/lib/lv2" "$DOC" \
         "$TREE/usr/share/applications" "$TREE/usr/share/icons/hicolor/scalable/apps" "$TREE/usr/share/man/man1"

cp -R "$ARTEFACTS/VST3/$VST3_BUNDLE" "$TREE/usr/lib/vst3/"
cp -R "$ARTEFACTS/LV2/$LV2_BUNDLE" "$TREE/usr/lib/lv2/"
cp "$ARTEFACTS/Standalone/$STANDALONE_PROGRAM" "$TREE/usr/bin/$PROGRAM_NAME"
cp "$BUILD_DIR/$RENDER_PROGRAM" "$TREE/usr/bin/$RENDER_PROGRAM"
desktop_entry "$PROGRAM_NAME" >"$TREE/usr/share/applications/$PROGRAM_NAME.desktop"
cp "$ROOT/packaging/$PROGRAM_NAME.svg" "$TREE/usr/share/icons/hicolor/scalable/apps/"
gzip -9n <"$ROOT/packaging/$PROGRAM_NAME.1" >"$TREE/usr/share/man/man1/$PROGRAM_NAME.1.gz"
gzip -9n <"$ROOT/packaging/$RENDER_PROGRAM.1" >"$TREE/usr/share/man/man1/$RENDER_PROGRAM.1.gz"
cp "$ROOT/packaging/copyright" "$DOC/copyright"
gzip -9n <"$ROOT/packaging/changelog" >"$DOC/changelog.gz"
gzip -9n <"$ROOT/README.md" >"$DOC/README.md.gz"

# Permissions and symbols as Debian's own packaging helpers leave them.
find "$TREE" -type d -exec chmod 0755 {} +
find "$TREE" -type f -exec chmod 0644 {} +
chmod 0755 "$TREE/usr/bin/$PROGRAM_NAME" "$TREE/usr/bin/$RENDER_PROGRAM"
mapfile -t libraries < <(find "$TREE/usr/lib" -name "*.so")
strip --remove-section=.comment --remove-section=.note --strip-unneeded "${libraries[@]}"
strip --remove-section=.comment --remove-section=.note "$TREE/usr/bin/$PROGRAM_NAME" "$TREE/usr/bin/$RENDER_PROGRAM"

cat >"$STAGE/debian/control" <<EOF
Source: $PROGRAM_NAME

Package: $PROGRAM_NAME
Architecture: any
EOF
# JACK is opened at run time when a server runs, so it is recommended rather than linked.
depends="$(cd "$STAGE" && dpkg-shlibdeps -O "$TREE/usr/bin/$PROGRAM_NAME" "$TREE/usr/bin/$RENDER_PROGRAM" "${libraries[@]}" 2>/dev/null \
           | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat >"$TREE/DEBIAN/control" <<EOF
Package: $PROGRAM_NAME
Version: $VERSION
Architecture: $ARCH
Maintainer: Tovrin Audio <info@tovrin.audio>
Installed-Size: $(du -sk --exclude=DEBIAN "$TREE" | cut -f1)
Depends: $depends
Recommends: libjack-jackd2-0 | libjack-0.125
Section: sound
Priority: optional
Homepage: https://tovrin.audio
Description: mixing console channel strip as VST3, LV2 and standalone program
 Tovrin Channel Strip puts a mixing console's channel strip on one mono or
 stereo track: a console section (trims, polarity, phase-rotation all-pass,
 high- and low-pass filters, a four-band EQ with automatic gain), a FET
 compressor of fixed character, a split-band de-esser and MicroShift, a
 widener of plus and minus 15 cents.
 .
 This package holds the VST3 and LV2 plug-ins and tovrin-channel-strip, a
 program that runs the strip on a live input through JACK or ALSA.
EOF
(cd "$TREE" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$TREE/DEBIAN/control" "$TREE/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$TREE" "$DEB" >/dev/null
echo "$DEB"
