#!/usr/bin/env bash
# The keep-awake check finds a request in a small example, and finds none in the product code.
set -euo pipefail
source_dir=$1
check="$source_dir/tests/checks/keep_awake.sh"
example=$(mktemp -d)
trap 'rm -rf "$example"' EXIT
printf 'void hold() { SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED); }\n' >"$example/hold.cpp"
if bash "$check" "$example" >/dev/null 2>&1; then
    echo "FAIL: the check misses a display-required request" >&2
    exit 1
fi
cd "$source_dir"
bash "$check" app base capture flight music platform renderer shaders world
