#!/usr/bin/env bash
# Builds both presets (Linux and the Windows cross build), the sanitizer build and the fuzz
# targets, then runs every test: unit and GL tests, benchmarks' smoke runs, the end-to-end runs of
# both programs (the Windows one under Wine on a private Xvfb), and each fuzz target for 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake --preset linux
cmake --build --preset linux -j "$jobs"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset linux --output-on-failure -LE slow
# The long music renders are pure processor work with no timing in them: one per core.
ctest --preset linux --output-on-failure -L slow -j "$jobs"
# The sanitizer build runs the tests that exercise our own code paths; the end-to-end scripts
# run the product builds above.
ctest --preset debug --output-on-failure -LE "e2e|bench"
# Each fuzz target briefly on its corpus (the long runs are made by hand, see the README).
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
tools/fuzz.sh 30
