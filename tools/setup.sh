#!/usr/bin/env bash
# Installs everything the builds and tests need on a fresh Debian 12 machine (run as root or with
# sudo available). Safe to run again.
set -euo pipefail
SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config bc \
    libgtest-dev libbenchmark-dev \
    libx11-dev libxi-dev libxext-dev libxss-dev libxrandr-dev x11-xserver-utils libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libasound2-dev \
    libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev \
    sway grim wtype wl-clipboard weston \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    wine wine64 xvfb xserver-xorg-core xserver-xorg-video-dummy x11-utils xdotool xclip imagemagick \
    sox libjpeg-turbo-progs libimage-exiftool-perl ffmpeg \
    xscreensaver xscreensaver-gl desktop-file-utils libxml2-utils \
    clang libclang-rt-14-dev libjpeg62-turbo-dev
