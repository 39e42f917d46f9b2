#!/usr/bin/env bash
# A flight is bit for bit the same every time and in both builds: mirewing-fly prints the same
# camera-path checksum and flight report lines in two Linux runs and under Wine (the Windows
# build). Only the line with the measured processor time may differ.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

linux_tool="$(dirname "$LINUX_BIN")/tools/mirewing-fly"
windows_tool="$WINDOWS_BIN_DIR/tools/mirewing-fly.exe"
[ -x "$linux_tool" ] || fail "missing $linux_tool (cmake --build --preset linux)"

# A minute with the random viewer (autopilot, manual flight, handovers), a fast boosted minute,
# ten minutes through a rounded dip, and the calm flight alone and with the random viewer.
flights=("--seed 4711 --seconds 60 --mousefuzz --hash" "--seed 90210 --seconds 60 --speed 2.2 --boost --hash"
         "--seed 41 --seconds 600 --hash" "--seed 101 --seconds 300 --calm --hash"
         "--seed 4711 --seconds 120 --mousefuzz --calm --hash")

flight_lines() { grep -v '^Simulationsschritt' | tr -d '\r'; }

i=0
for args in "${flights[@]}"; do
    # shellcheck disable=SC2086
    "$linux_tool" $args | flight_lines > "$E2E_WORK/linux$i.txt" || fail "the Linux tool failed ($args)"
    # shellcheck disable=SC2086
    "$linux_tool" $args | flight_lines > "$E2E_WORK/linux$i.again.txt"
    grep -q '^Kamerapfad [0-9a-f]\{16\}$' "$E2E_WORK/linux$i.txt" || fail "no camera path checksum ($args)"
    diff -u "$E2E_WORK/linux$i.txt" "$E2E_WORK/linux$i.again.txt" > /dev/null || fail "two Linux runs differ ($args)"
    i=$((i + 1))
done
grep -q '^Handflug: ' "$E2E_WORK/linux0.txt" || fail "the random viewer never flew by hand"
pass "two Linux runs fly the same path"

if [ ! -f "$windows_tool" ]; then
    echo "SKIP: no $windows_tool (cmake --preset windows && cmake --build --preset windows)"
    exit 77
fi

start_xvfb
wine_setup
i=0
for args in "${flights[@]}"; do
    set +e
    # shellcheck disable=SC2086
    run_limited 300 wine "$windows_tool" $args > "$E2E_WORK/windows$i.raw" 2> "$E2E_WORK/windows$i.err"
    rc=$?
    set -e
    [ "$rc" -eq 0 ] || { wine_stop; fail "the Windows tool ended with $rc: $(head -c 400 "$E2E_WORK/windows$i.err")"; }
    flight_lines < "$E2E_WORK/windows$i.raw" > "$E2E_WORK/windows$i.txt"
    if ! diff -u "$E2E_WORK/linux$i.txt" "$E2E_WORK/windows$i.txt" > "$E2E_WORK/diff$i.txt"; then
        wine_stop
        fail "the builds fly differently ($args): $(head -20 "$E2E_WORK/diff$i.txt")"
    fi
    i=$((i + 1))
done
wine_stop
pass "Linux and Windows fly the same camera path ($(cat "$E2E_WORK"/linux[0-9].txt | grep '^Kamerapfad' | cut -d' ' -f2 | tr '\n' ' '))"
