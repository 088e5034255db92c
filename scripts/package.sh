#!/usr/bin/env bash
# Builds the Debian package build/carrowby-tessel_<version>_<arch>.deb from a release build
# (build-release/: no web inspector, no tests), checks it with desktop-file-validate,
# appstreamcli and lintian, and prints where it is. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null

BUILD=build-release
# Debian's hardening flags, all of them, as a package built by dpkg-buildpackage can have them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on every configure: CMake reads CXXFLAGS and LDFLAGS from the environment only once.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSEL_DEVTOOLS=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target bundle >/dev/null
source "$BUILD/packaging/identity.env"

package=carrowby-tessel
arch=$(dpkg --print-architecture)
deb="build/${package}_${APP_VERSION}_${arch}.deb"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
umask 022

# The bundle, as on every platform, under /opt; the tools are the system's.
opt="$root/opt/$package"
mkdir -p "$opt"
cp -r "$BUILD/$APP_PRODUCT_NAME.app/Contents" "$opt/"
for tool in node yt-dlp ffmpeg gallery-dl; do
  rm -f "$opt/Contents/MacOS/$tool"
  ln -s "/usr/bin/$tool" "$opt/Contents/MacOS/$tool"
done
# Only the Linux build runs from here: the macOS icon file and property list stay behind.
rm -f "$opt/Contents/Resources/icon.icns" "$opt/Contents/Info.plist"
# What app|bundle_type answers the pages.
printf 'deb\n' >"$opt/Contents/Resources/package-type"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$opt/Contents/MacOS/lumora" \
  "$opt"/Contents/PlugIns/web-process/*.so

mkdir -p "$root/usr/bin"
ln -s "/opt/$package/Contents/MacOS/lumora" "$root/usr/bin/lumora"
install -D -m 644 "$BUILD/packaging/$APP_IDENTIFIER.desktop" "$root/usr/share/applications/$APP_IDENTIFIER.desktop"
install -D -m 644 "$BUILD/packaging/$APP_IDENTIFIER.metainfo.xml" "$root/usr/share/metainfo/$APP_IDENTIFIER.metainfo.xml"
for icon in 32x32:32x32.png 128x128:128x128.png 256x256:128x128@2x.png; do
  install -D -m 644 "icons/${icon#*:}" "$root/usr/share/icons/hicolor/${icon%%:*}/apps/$APP_IDENTIFIER.png"
done
doc="$root/usr/share/doc/$package"
install -D -m 644 packaging/linux/copyright "$doc/copyright"
sed "s/@VERSION@/$APP_VERSION/" packaging/linux/changelog | gzip -9n >"$doc/changelog.gz"
mkdir -p "$root/usr/share/man/man1"
sed "s/@VERSION@/$APP_VERSION/" packaging/linux/lumora.1 | gzip -9n >"$root/usr/share/man/man1/lumora.1.gz"
install -D -m 644 packaging/linux/lintian-overrides "$root/usr/share/lintian/overrides/$package"

# The libraries the program links, as Debian names their packages; the server's node; the
# tools it hands the paths of, when they are there.
mkdir -p "$root/DEBIAN" "$root/debian"
touch "$root/debian/control"
depends=$(cd "$root" && dpkg-shlibdeps -O "opt/$package/Contents/MacOS/lumora" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
rm -r "$root/debian"
# WebKit only recommends the H.264/AAC decoders, and installs without recommends are common; an
# app whose pages are a media library and cannot play MP4 is broken, so they are a dependency.
media="gstreamer1.0-libav"
cat >"$root/DEBIAN/control" <<CONTROL
Package: $package
Version: $APP_VERSION
Architecture: $arch
Maintainer: Carrowby Tessel developers <tessel@carrowby.example>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends, nodejs (>= 18), $media
Recommends: yt-dlp, ffmpeg, gallery-dl
Section: net
Priority: optional
Homepage: https://carrowby.example/tessel
Description: $APP_PRODUCT_NAME, sign-in to social sites for media tools
 $APP_PRODUCT_NAME runs a media library's local server and shows it in windows
 of its own. When a page asks to sign in to Facebook, TikTok, Instagram or X,
 it opens the site's own sign-in page, waits for the session and saves the
 site's cookies as a Netscape cookie file that yt-dlp and gallery-dl read.
CONTROL
(cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
mkdir -p build
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

desktop-file-validate "$root/usr/share/applications/$APP_IDENTIFIER.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$APP_IDENTIFIER.metainfo.xml"
lintian --fail-on error --info "$deb"
echo "$deb"
