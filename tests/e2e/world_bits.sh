#!/usr/bin/env bash
# The world is bit for bit the same in both builds: the Linux and the Windows (under Wine)
# mirewing-world-values print identical text.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

linux_tool="$(dirname "$LINUX_BIN")/tools/mirewing-world-values"
windows_tool="$WINDOWS_BIN_DIR/tools/mirewing-world-values.exe"
[ -x "$linux_tool" ] || fail "missing $linux_tool (cmake --build --preset linux)"
if [ ! -f "$windows_tool" ]; then
    echo "SKIP: no $windows_tool (cmake --preset windows && cmake --build --preset windows)"
    exit 77
fi

"$linux_tool" > "$E2E_WORK/linux.txt" || fail "the Linux tool failed"
lines=$(wc -l < "$E2E_WORK/linux.txt")
[ "$lines" -gt 10000 ] || fail "the Linux tool printed only $lines lines"
grep -q '^lakes 16$' "$E2E_WORK/linux.txt" || fail "no lakes among the printed values"

start_xvfb
wine_setup
set +e
run_limited 300 wine "$windows_tool" > "$E2E_WORK/windows.raw" 2> "$E2E_WORK/windows.err"
rc=$?
set -e
wine_stop
[ "$rc" -eq 0 ] || fail "the Windows tool ended with $rc: $(head -c 400 "$E2E_WORK/windows.err")"
tr -d '\r' < "$E2E_WORK/windows.raw" > "$E2E_WORK/windows.txt"

if ! diff -u "$E2E_WORK/linux.txt" "$E2E_WORK/windows.txt" > "$E2E_WORK/diff.txt"; then
    fail "the builds differ in $(grep -c '^+[^+]' "$E2E_WORK/diff.txt") of $lines values; first: $(sed -n '1,12p' "$E2E_WORK/diff.txt")"
fi
pass "world values identical in both builds ($lines values)"
