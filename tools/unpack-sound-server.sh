#!/usr/bin/env bash
# tools/unpack-sound-server.sh [DIR]
#
# Fetches the packages of a PulseAudio sound server and its ALSA plugin from the Debian archive
# and unpacks them into DIR (build/sound-server without it) for tools/longrun.sh, which starts a
# private server from there with a sink that plays into nothing at the pace of a real sound card.
# Nothing is installed: an installed server would make itself ALSA's default device for the whole
# machine and change what the tests meet on a machine without a sound card.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build/sound-server}")
packages=(pulseaudio libasound2-plugins libfftw3-single3 libspeexdsp1 libtdb1 libwebrtc-audio-processing1 libwrap0)
command -v apt-get >/dev/null || { echo "needs apt-get (Debian)" >&2; exit 1; }
dpkg -s libpulse0 >/dev/null 2>&1 || { echo "needs the installed client library: apt-get install libpulse0" >&2; exit 1; }
debs="$dir.debs"
rm -rf "$debs" "$dir"
mkdir -p "$debs" "$dir"
# apt-get downloads as its own unprivileged user where it may; a world-writable folder lets it.
chmod 777 "$debs"
(cd "$debs" && apt-get download "${packages[@]}")
for deb in "$debs"/*.deb; do dpkg -x "$deb" "$dir"; done
rm -rf "$debs"
[ -x "$dir/usr/bin/pulseaudio" ] || { echo "unpacking gave no usr/bin/pulseaudio" >&2; exit 1; }
echo "sound server unpacked into $dir"
