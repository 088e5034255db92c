#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages only, and any
# packages named as arguments.
# Idempotent and non-interactive: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  libwebkitgtk-6.0-dev libgtk-4-dev nlohmann-json3-dev libsimdjson-dev
  libgtest-dev googletest
  xvfb xauth x11-utils xdotool xclip imagemagick dbus dbus-x11 at-spi2-core libglib2.0-bin
  fonts-dejavu-core sqlite3 tar gzip curl procps iproute2 psmisc
  # The private network of the end-to-end tests that serve the sites: its CA and certificate.
  openssl util-linux
  # The readers of the exported cookie files, which the end-to-end tests load every file with:
  # Python's cookie jar, yt-dlp and gallery-dl (their Python modules) and curl.
  python3 yt-dlp gallery-dl
  # H.264 and AAC for the web views (WebKit's GStreamer has only the free codecs without it),
  # and ffmpeg, which makes the clips the media tests play.
  gstreamer1.0-libav ffmpeg
  # The Debian package (scripts/package.sh) and its checks.
  dpkg-dev lintian desktop-file-utils appstream
  # The fuzz targets: libFuzzer with ASan and UBSan, and the symbolizer for their reports.
  # clang 19 is the oldest of Debian 12's clangs that compiles libstdc++ 12's <expected>.
  clang-19 libclang-rt-19-dev llvm-19
)
# Extra packages a caller needs beyond these (the benchmarks' Chromium).
packages+=("$@")
# node only when the machine has none: a newer one installed by hand is kept.
command -v node >/dev/null 2>&1 || packages+=(nodejs)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
