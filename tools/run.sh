#!/usr/bin/env bash
# Builds the Linux program and starts the flight. With a display it opens a window; without one
# it flies ten seconds on a private X server and saves a screenshot in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
# Software rendering offers OpenGL 4.5 unless asked for 4.6; a real driver ignores this.
export MESA_GL_VERSION_OVERRIDE=${MESA_GL_VERSION_OVERRIDE:-4.6}
if [ -n "${DISPLAY:-}" ]; then
    exec build/linux/mirewing --windowed "$@"
fi
mkdir -p out
Xvfb :63 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
# The private X server renders in software: the lowest quality at a quarter of the size keeps a
# frame well under a second.
DISPLAY=:63 build/linux/mirewing --windowed --quality 0 --scale 0.25 --duration 10 "$@" &
app=$!
sleep 30
DISPLAY=:63 import -window root out/flight.png
wait $app
echo "screenshot: out/flight.png"
