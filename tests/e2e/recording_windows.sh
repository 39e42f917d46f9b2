# Recording and the benchmark of the Windows program under Wine: the raw frames through a pipe
# into the video encoder, the WAV file, the same bytes as the Linux build's, a reader that goes
# away, the width message, and the benchmark report.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
out="$E2E_WORK/out"
rm -rf "$out"
mkdir -p "$out"
cd "$out"
SMALL=(--res 320x180 --quality 0 --seed 7)
FRAME=$((320 * 180 * 3))
SAMPLE_BYTES=$((735 * 8))
exe="$WIN_BIN/mirewing.exe"

# One second into ffmpeg: 60 frames it reads, a WAV of 44,100 samples.
rc=0
run_limited 600 bash -c "wine \"$exe\" --record one.wav ${SMALL[*]} --duration 1 2>/dev/null \
    | ffmpeg -loglevel error -y -f rawvideo -pix_fmt bgr24 -s 320x180 -r 60 -i - -vf vflip one.mp4" || rc=$?
[ "$rc" = 0 ] || fail "recording into ffmpeg: exit code $rc"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 one.mp4)
[ "$frames" = 60 ] || fail "the video has $frames frames, not 60"
[ "$(stat -c %s one.wav)" = $((44 + 44100 * 8)) ] || fail "WAV of $(stat -c %s one.wav) bytes"
[ "$(soxi -s one.wav 2>/dev/null)" = 44100 ] || fail "sox reads $(soxi -s one.wav 2>&1) samples"
pass "1 s recording under Wine: 60 frames for ffmpeg, a WAV of 44 + 44100 x 8 bytes"

# The same frames and sound as the Linux build.
rc=0
run_limited 600 wine "$exe" --record w.wav "${SMALL[@]}" --duration 0.5 >w.raw 2>/dev/null || rc=$?
[ "$rc" = 0 ] || fail "recording to a file: exit code $rc"
[ "$(stat -c %s w.raw)" = $((30 * FRAME)) ] || fail "0.5 s gave $(stat -c %s w.raw) bytes of frames"
if [ -x "$LINUX_BIN" ]; then
    XDG_CACHE_HOME="$E2E_WORK/linux-cache" XDG_CONFIG_HOME="$E2E_WORK/linux-config" DISPLAY= \
        run_limited 600 "$LINUX_BIN" --record l.wav "${SMALL[@]}" --duration 0.5 >l.raw || fail "Linux recording exit $?"
    cmp -s l.wav w.wav || fail "the WAV files of the two builds differ"
    cmp -s l.raw w.raw || fail "the frames of the two builds differ"
    pass "frames and WAV are byte-identical to the Linux build's"
fi

# A reader that goes away: exit 0, the WAV holds the frames written (Wine may report the broken
# pipe a frame late).
rc=0
run_limited 600 bash -c "wine \"$exe\" --record cut.wav ${SMALL[*]} --duration 5 2>/dev/null | head -c 1000000 >/dev/null; exit \${PIPESTATUS[0]}" || rc=$?
[ "$rc" = 0 ] || fail "the recording into a reader that went away ended with exit code $rc"
bytes=$(stat -c %s cut.wav)
kept=$(((bytes - 44) / SAMPLE_BYTES))
[ $(((bytes - 44) % SAMPLE_BYTES)) = 0 ] && [ "$kept" -ge 5 ] && [ "$kept" -le 7 ] || fail "after the reader left, the WAV has $bytes bytes"
pass "a reader that leaves after 1,000,000 bytes: exit 0, WAV of $kept frames"

# Width 318: the message on the console; the message box waits for a click, so the test ends it.
wine "$exe" --record bad.wav --res 318x180 --quality 0 --duration 1 >bad.txt 2>/dev/null &
runner=$!
for _ in $(seq 1 600); do grep -q 'Aufnahme' bad.txt 2>/dev/null && break; sleep 0.1; done
wine_stop
wait $runner 2>/dev/null || true
[ "$(tr -d '\r' <bad.txt)" = "Aufnahme: Breite muss durch 4 teilbar sein." ] || fail "width 318: '$(cat bad.txt)'"
[ ! -e bad.wav ] || fail "width 318 wrote a WAV"
pass "width 318: the Aufnahme message"

# The benchmark report: all lines, and one frame gives one time for mean, p95 and max.
rc=0
run_limited 600 wine "$exe" --bench 1 "${SMALL[@]}" >bench.txt 2>/dev/null || rc=$?
[ "$rc" = 0 ] || fail "--bench 1: exit code $rc"
tr -d '\r' <bench.txt >bench1.txt
grep -q '^GPU -1.00 ms/Bild, Stufe am Ende: Minimal, Geländestücke bis [0-9]*$' bench1.txt || fail "GPU line: $(cat bench1.txt)"
line=$(grep '^Bench 320x180, 1 Bilder: Mittel ' bench1.txt) || fail "no Bench line: $(cat bench1.txt)"
[[ "$line" =~ Mittel\ ([0-9.]+)\ ms.*p95\ ([0-9.]+)\ ms,\ max\ ([0-9.]+)\ ms$ ]] || fail "Bench line: $line"
[ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] && [ "${BASH_REMATCH[2]}" = "${BASH_REMATCH[3]}" ] || fail "mean, p95 and max differ: $line"
for start in 'Knappster Abstand zum Gelände: ' 'Querlage: Rollrate im Mittel ' 'Schlucht: unten ' 'Strecke: Fluss ' \
    'Ausflüge: Seitental ' 'Nah im Bild: Wasserfall ' 'Vögel im Bild: ' 'Höhe: tief '; do
    grep -q "^$start" bench1.txt || fail "no line starting '$start': $(cat bench1.txt)"
done
pass "--bench 1 under Wine: the report, GPU -1.00 ms/Bild, mean = p95 = max"
