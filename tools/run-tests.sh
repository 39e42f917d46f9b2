#!/usr/bin/env bash
# Builds both presets (Linux and the Windows cross build) and the sanitizer build, then runs every
# test: unit and GL tests, benchmarks' smoke runs, and the end-to-end runs of both programs
# (the Windows one under Wine on a private Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake --preset linux
cmake --build --preset linux -j "$jobs"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset linux --output-on-failure
# The sanitizer build runs the tests that exercise our own code paths; the end-to-end scripts
# run the product builds above.
ctest --preset debug --output-on-failure -LE e2e
