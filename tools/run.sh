#!/usr/bin/env bash
# Builds the Linux program and starts the flight. With a display it opens a window; without one
# it flies without a window and saves still shots of three moments in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)"
# Software rendering offers OpenGL 4.5 unless asked for 4.6; a real driver ignores this.
export MESA_GL_VERSION_OVERRIDE=${MESA_GL_VERSION_OVERRIDE:-4.6}
if [ -n "${DISPLAY:-}" ]; then
    exec build/linux/mirewing --windowed "$@"
fi
# No display: fly the seed without a window and keep three moments of the flight as pictures.
mkdir -p out
build/linux/mirewing --shot "out/flight_{0}.jpg" --at 10,60,180 --res 960x540 "$@"
echo "pictures: out/flight_0.jpg out/flight_1.jpg out/flight_2.jpg"
