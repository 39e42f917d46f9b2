#!/usr/bin/env bash
# The Windows program's music under Wine: without a sound device the wave-out open fails and the
# program runs on silently; with a device (Wine's ALSA driver writing into a file, since this
# machine has no sound card) the music plays through wave-out, fades in and fades out at the end.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

exe="$WINDOWS_BIN_DIR/mirewing.exe"
if [ ! -f "$exe" ]; then
    echo "SKIP: no $exe (cmake --preset windows && cmake --build --preset windows)"
    exit 77
fi
# A private copy, so that stats.log lands next to it rather than in the build folder.
mkdir -p "$E2E_WORK/bin"
cp "$exe" "$E2E_WORK/bin/mirewing.exe"
log="$E2E_WORK/bin/stats.log"
export MESA_GL_VERSION_OVERRIDE=4.6

start_xvfb
wine_setup

run_windows() {  # seconds, then the program's words; prints nothing, returns the exit code
    local seconds=$1; shift
    set +e
    (cd "$E2E_WORK/bin" && run_limited 120 wine ./mirewing.exe --windowed --duration "$seconds" "${SMALL_FRAMES[@]}" --stats "$@" \
        >"$E2E_WORK/out.txt" 2>&1)
    local rc=$?
    set -e
    wine_stop
    return $rc
}

rm -f "$log"
export HOME="$E2E_WORK/home-silent"
mkdir -p "$HOME"
run_windows 3 --music || fail "run without a device ended with $?"
grep -q '^    Musik nicht verfuegbar' "$log" || fail "header does not say the music is unavailable: $(cat "$log")"
grep -q '^    erstes Bild nach' "$log" || fail "the program did not run on"
pass "no sound device: wave-out fails cleanly, the run goes on silently"

raw="$E2E_WORK/played.raw"
rm -f "$log" "$raw"
export HOME="$E2E_WORK/home-device"
mkdir -p "$HOME"
file_backed_alsa "$raw"
run_windows 4 --music || fail "run with a device ended with $?"
grep -q '^    Musik an' "$log" || fail "header does not say the music plays: $(cat "$log")"
[ -s "$raw" ] || fail "nothing was played"
python3 - "$raw" <<'EOF' || fail "played audio is not as expected"
import array, sys
a = array.array('h')
with open(sys.argv[1], 'rb') as f:
    data = f.read()
a.frombytes(data[: len(data) // 4 * 4])  # whole stereo frames only
frames = len(a) // 2
block = 4410
peaks = [max(abs(x) for x in a[2 * i:2 * (i + block)]) for i in range(0, frames - block, block)]
print(f"{frames / 44100:.1f} s played through wave-out, loudest block {max(peaks)}")
assert frames > 2 * 44100, "too little audio"
assert peaks[0] < 0.25 * max(peaks), "no fade-in"
assert max(peaks) > 0.1 * 32767, "too quiet"
assert peaks[-1] <= 1, "no fade-out at the end"
EOF
rm -f "$raw"
pass "wave-out under Wine: fade-in, music, fade-out; stats.log says 'an'"
