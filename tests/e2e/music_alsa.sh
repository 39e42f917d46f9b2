# The Linux program's music end to end. Without a sound device it runs silently and says so in
# stats.log; with an ALSA device that writes to a file (this machine has no sound card) the music
# fades in, the mute key ramps it to silence (and lets the device go) and back, and it fades out
# before the program ends.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"
mkdir -p "$HOME"
export MESA_GL_VERSION_OVERRIDE=4.6
log="$XDG_CONFIG_HOME/mirewing/stats.log"

# No device: exit 0, nothing on the console, the header says the music is unavailable.
(
    unset DISPLAY
    out=$(run_limited 60 "$LINUX_BIN" --hidden --duration 2 "${SMALL_FRAMES[@]}" --music --stats 2>&1) || fail "silent run exit $?"
    [ -z "$out" ] || fail "console output without a device: $out"
    grep -q '^    Musik nicht verfuegbar' "$log" || fail "header does not say the music is unavailable"
    run_limited 60 "$LINUX_BIN" --hidden --duration 1 "${SMALL_FRAMES[@]}" --nomusic --stats || fail "--nomusic run"
    [ "$(grep -c '^    Musik aus' "$log")" = 1 ] || fail "header does not say the music is off"
    pass "no sound device: silent run, 'nicht verfuegbar'; --nomusic: 'aus'"
)

# A device that writes what it plays into a file (16-bit stereo at 44.1 kHz, no clock of its own,
# so the program renders as fast as it can).
raw="$E2E_WORK/played.raw"
rm -f "$raw" "$log"
file_backed_alsa "$raw"

start_xvfb
"$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --music --stats --volume 80 >"$E2E_WORK/windowed.out" 2>&1 &
pid=$!
wid=$(wait_for_window 'Quorvane' 10)
[ -n "$wid" ] || { kill $pid; fail "no window appeared"; }
# Keys count once the frames run (the first waits for the shaders and the first heightmap).
[ "$(wait_for_picture "$E2E_WORK/windowed.png" 200 200 60)" -gt 30 ] || { kill $pid; fail "no picture in the window"; }
sleep 1
xdotool key --window "$wid" m   # mute
sleep 1.5
xdotool key --window "$wid" m   # and back
sleep 1
xdotool key --window "$wid" Escape
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { kill $pid; fail "Esc did not end the program"; }
set +e
wait $pid
rc=$?
set -e
[ "$rc" = 0 ] || fail "windowed run exit $rc"
grep -q '^    Musik an' "$log" || fail "header does not say the music plays"
[ -s "$raw" ] || fail "nothing was played"
# Muted, the device is let go once the ramp has gone silent, and opened again on unmuting.
grep -qE $'^t= +[0-9.]+s Tonausgabe geschlossen\r?$' "$log" || fail "the device was not let go while muted: $(cat "$log")"
grep -qE $'^t= +[0-9.]+s Tonausgabe wieder offen\r?$' "$log" || fail "the device was not opened again: $(cat "$log")"
[ "$(played_files "$raw" | wc -l)" = 2 ] || fail "expected two openings of the device: $(played_files "$raw")"

# Read the played samples: fade-in, loud music, a silent stretch (muted) until the device closes,
# music again from the second opening, and silence at the very end (the stop fades out before the
# device closes).
python3 - $(played_files "$raw") <<'EOF' || fail "played audio is not as expected"
import array, sys
a = array.array('h')
for name in sys.argv[1:]:
    with open(name, 'rb') as f:
        a.frombytes(f.read())
frames = len(a) // 2
block = 4410  # 0.1 s
peaks = [max(abs(x) for x in a[2 * i:2 * (i + block)]) for i in range(0, frames - block, block)]
print(f"{frames / 44100:.1f} s played, loudest block {max(peaks)}")
assert frames > 10 * 44100, "too little audio"
assert peaks[0] < 0.25 * max(peaks), "no fade-in"
assert max(peaks) > 0.2 * 32767, "too quiet"
assert max(peaks) <= 0.8 * 0.99 * 32767 + 2, "louder than the volume allows"
silent = [p <= 1 for p in peaks]
runs, run = [], 0
for i, s in enumerate(silent):
    run = run + 1 if s else 0
    if run == 8:
        runs.append(i)  # 0.8 s of silence ends here
assert runs, "the mute key never silenced the music"
first = runs[0]
assert any(p > 1000 for p in peaks[:first - 8]), "no music before the mute"
assert any(p > 1000 for p in peaks[first:]), "no music after unmuting"
assert peaks[-1] <= 1, "no fade-out at the end"
EOF
pass "ALSA output: fade-in, mute (device let go) and unmute (opened again), fade-out; stats.log says 'an'"
rm -f $(played_files "$raw")  # tens of megabytes
