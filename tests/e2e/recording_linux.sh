# Frame recording of the Linux program without a display: a video encoder reads the raw frames
# from the pipe, the WAV file has the samples of every frame written, a reader that goes away
# ends the recording early and cleanly, "--from" starts where the flight from the start stands,
# two runs give the same bytes, and widths and durations that cannot be recorded are refused.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
export MESA_GL_VERSION_OVERRIDE=4.6
unset DISPLAY
out="$E2E_WORK/out"
rm -rf "$XDG_CONFIG_HOME" "$out"
mkdir -p "$HOME" "$out"
SMALL=(--res 320x180 --quality 0 --seed 7)
FRAME=$((320 * 180 * 3))
SAMPLE_BYTES=$((735 * 8))  # one frame's stereo float samples

record() {  # record WAV RAW ARGS...: the frames to RAW; fails on an exit code other than 0
    local wav=$1 raw=$2 rc=0
    shift 2
    run_limited 600 "$LINUX_BIN" --record "$wav" "$@" >"$raw" 2>"$raw.err" || rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc for --record $wav $*: $(cat "$raw.err")"
}

# Two seconds through the video encoder: 120 frames it can read, 88,200 samples sox can read.
rc=0
run_limited 600 bash -c "\"$LINUX_BIN\" --record \"$out/two.wav\" ${SMALL[*]} --duration 2 \
    | ffmpeg -loglevel error -y -f rawvideo -pix_fmt bgr24 -s 320x180 -r 60 -i - -vf vflip \"$out/two.mp4\"" || rc=$?
[ "$rc" = 0 ] || fail "recording into ffmpeg: exit code $rc"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out/two.mp4")
[ "$frames" = 120 ] || fail "the video has $frames frames, not 120"
[ "$(stat -c %s "$out/two.wav")" = $((44 + 88200 * 8)) ] || fail "WAV of $(stat -c %s "$out/two.wav") bytes"
[ "$(soxi -s "$out/two.wav" 2>/dev/null)" = 88200 ] || fail "sox reads $(soxi -s "$out/two.wav" 2>&1) samples"
[ "$(soxi -e "$out/two.wav" 2>/dev/null)" = "Floating Point PCM" ] && [ "$(soxi -b "$out/two.wav" 2>/dev/null)" = 32 ] || fail "sox: $(soxi "$out/two.wav" 2>&1)"
[ "$(sox "$out/two.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')" != "0.000000" ] || fail "the WAV is silent"
# The picture stands upright: sky at the top, brighter than the ground at the bottom.
ffmpeg -loglevel error -y -i "$out/two.mp4" -vf "select=eq(n\,100)" -vframes 1 "$out/frame100.png"
top=$(convert "$out/frame100.png" -crop 320x30+0+0 -format '%[fx:int(255*mean)]' info:)
bottom=$(convert "$out/frame100.png" -crop 320x30+0+150 -format '%[fx:int(255*mean)]' info:)
[ "$top" -gt "$bottom" ] || fail "frame 100 is not upright after vflip (top $top, bottom $bottom)"
ls "$out" | grep -q '~' && fail "temporary files left: $(ls "$out")"
pass "2 s recording: 120 frames for ffmpeg, a WAV of 44 + 88200 x 8 bytes that sox reads"

# The same seed gives the same bytes, frames and sound.
record "$out/a.wav" "$out/a.raw" "${SMALL[@]}" --duration 0.5
record "$out/b.wav" "$out/b.raw" "${SMALL[@]}" --duration 0.5
[ "$(stat -c %s "$out/a.raw")" = $((30 * FRAME)) ] || fail "0.5 s gave $(stat -c %s "$out/a.raw") bytes of frames"
cmp -s "$out/a.raw" "$out/b.raw" || fail "two recordings of a seed differ in their frames"
cmp -s "$out/a.wav" "$out/b.wav" || fail "two recordings of a seed differ in their sound"
pass "two recordings of a seed are byte-identical"

# "--from 2" starts at the state a recording from the start shows in its frame 120.
record "$out/whole.wav" "$out/whole.raw" "${SMALL[@]}" --duration 2.02 --nomusic
record "$out/late.wav" "$out/late.raw" "${SMALL[@]}" --from 2 --duration 0.01 --nomusic
[ "$(stat -c %s "$out/late.raw")" = "$FRAME" ] || fail "duration 0.01 gave $(stat -c %s "$out/late.raw") bytes, not one frame"
[ ! -e "$out/whole.wav" ] && [ ! -e "$out/late.wav" ] || fail "a WAV file without music"
# The flight, clock and music are stepped exactly; the renderer's corridor texture is redrawn only
# after the camera has moved far enough, so a run that starts at 2 s draws it from a later place
# than the recording that flew there, and a tree's clearance can differ in its last bit. The tree
# placement, too, serves the frames after it while the camera stays within a few metres: the
# recording's frame 120 shows trees placed a few frames earlier, sized for the camera of then (a few
# per cent at the far edge of the forest), where the late start places them for its own camera.
tail -c +$((120 * FRAME + 1)) "$out/whole.raw" | head -c "$FRAME" >"$out/whole120.raw"
psnr=$(compare -metric PSNR -size 320x180 -depth 8 "bgr:$out/whole120.raw" "bgr:$out/late.raw" null: 2>&1 || true)
[ "$psnr" = inf ] || (( $(echo "$psnr >= 50" | bc) )) \
    || fail "the first frame of --from 2 is not frame 120 of the recording from the start (PSNR $psnr dB)"
pass "--from 2 --duration 0.01: one frame, frame 120 of the recording from the start (PSNR $psnr dB)"

# A reader that goes away ends the recording with exit 0; the WAV holds the frames written.
rc=0
run_limited 600 bash -c "\"$LINUX_BIN\" --record \"$out/cut.wav\" ${SMALL[*]} --duration 5 | head -c 1000000 >/dev/null; exit \${PIPESTATUS[0]}" || rc=$?
[ "$rc" = 0 ] || fail "the recording into a reader that went away ended with exit code $rc"
bytes=$(stat -c %s "$out/cut.wav")
# 1,000,000 bytes take 5 frames and part of the 6th; the 6th may still fit into the pipe.
[ "$bytes" = $((44 + 5 * SAMPLE_BYTES)) ] || [ "$bytes" = $((44 + 6 * SAMPLE_BYTES)) ] \
    || fail "after the reader left, the WAV has $bytes bytes"
[ "$(soxi -s "$out/cut.wav" 2>/dev/null)" -ge $((5 * 735)) ] || fail "sox cannot read the shortened WAV"
pass "a reader that reads 1,000,000 bytes and leaves: exit 0, WAV of $(((bytes - 44) / SAMPLE_BYTES)) frames"

# Without a reader at all (standard output closed) nothing is rendered and the WAV is empty.
rc=0
run_limited 120 "$LINUX_BIN" --record "$out/closed.wav" "${SMALL[@]}" --duration 2 >&- 2>/dev/null || rc=$?
[ "$rc" = 0 ] || fail "with standard output closed: exit code $rc"
[ "$(stat -c %s "$out/closed.wav")" = 44 ] || fail "with standard output closed the WAV has $(stat -c %s "$out/closed.wav") bytes"
pass "standard output closed: exit 0 and a WAV of 44 bytes"

# A width whose rows are not a multiple of 4 bytes ends with the message; nothing is written.
rc=0
run_limited 120 "$LINUX_BIN" --record "$out/w.wav" --res 318x180 --quality 0 --duration 1 >"$out/w.raw" 2>"$out/w.err" || rc=$?
[ "$rc" = 1 ] || fail "width 318: exit code $rc"
[ "$(cat "$out/w.err")" = "Aufnahme: Breite muss durch 4 teilbar sein." ] || fail "width 318: '$(cat "$out/w.err")'"
[ ! -s "$out/w.raw" ] && [ ! -e "$out/w.wav" ] || fail "width 318 wrote frames or a WAV"
pass "width 318: the Aufnahme message, exit code 1, nothing written"

# A duration whose WAV would pass 4 GiB is refused before anything is rendered, on standard
# error (standard output belongs to the video); without music it may be recorded.
rc=0
run_limited 60 "$LINUX_BIN" --record "$out/long.wav" "${SMALL[@]}" --duration 20000 >"$out/long.raw" 2>"$out/long.err" || rc=$?
[ "$rc" = 2 ] || fail "--duration 20000: exit code $rc"
grep -q '^Aufnahme: Dauer 20000.0 s nicht möglich, höchstens 12173.9 s' "$out/long.err" || fail "--duration 20000: '$(cat "$out/long.err")'"
[ ! -s "$out/long.raw" ] && [ ! -e "$out/long.wav" ] || fail "--duration 20000 wrote something"
rc=0
run_limited 300 bash -c "\"$LINUX_BIN\" --record \"$out/long.wav\" ${SMALL[*]} --duration 20000 --nomusic | head -c $FRAME >/dev/null" || rc=$?
[ "$rc" = 0 ] || fail "--duration 20000 --nomusic: exit code $rc"
pass "--duration 20000 is refused with music (exit 2, message on standard error) and recorded without"
