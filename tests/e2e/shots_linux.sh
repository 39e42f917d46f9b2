# Still shots of the Linux program without a display: JPEG and BMP files of the right size and
# format, the console lines, shot times in decreasing order, location codes from "--ort", the
# ruin and fall close-ups, the overlays and motion blur that --clean leaves out, paths that
# cannot be written and output sizes that are refused.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
export MESA_GL_VERSION_OVERRIDE=4.6
unset DISPLAY
out="$E2E_WORK/out"
rm -rf "$XDG_CONFIG_HOME" "$out"
mkdir -p "$HOME" "$out"
SMALL=(--res 320x180 --quality 0 --seed 7)
LINE_RE='^ *[0-9]+\.[0-9]s  [0-9A-Z]{5}-[0-9A-Z]{5}-[0-9A-Z]{5}-[0-9A-Z]{5}  (tief  |mittel|hoch  ) y=-?[0-9]+\.[0-9] Boden=-?[0-9]+\.[0-9] Sonne=-?[0-9]+ Stuecke=[0-9]+ (Fluss|Waldweg|Abkuerzung|Querfeldein|Seitental|Handflug|Bergflug)'

shoot() {  # shoot OUTPUT_FILE ARGS...: runs the program, fails on an exit code other than 0
    local file=$1 rc=0
    shift
    run_limited 300 "$LINUX_BIN" "$@" >"$file" 2>"$file.err" || rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc for $*: $(cat "$file" "$file.err")"
}

# JPEG shots named by the pattern, decodable by an independent decoder, one line per shot.
shoot "$E2E_WORK/jpeg.txt" --shot "$out/s_{0}.jpg" --at 1,3 "${SMALL[@]}"
for i in 0 1; do
    f="$out/s_$i.jpg"
    [ -f "$f" ] || fail "no $f"
    djpeg "$f" >"$E2E_WORK/s_$i.ppm" || fail "djpeg cannot decode $f"
    [ "$(head -c 2 "$E2E_WORK/s_$i.ppm")" = P6 ] || fail "$f does not decode to a picture"
    [ "$(identify -format '%m %w %h' "$f")" = "JPEG 320 180" ] || fail "$f: $(identify "$f")"
done
[ "$(wc -l <"$E2E_WORK/jpeg.txt")" = 2 ] || fail "expected two console lines: $(cat "$E2E_WORK/jpeg.txt")"
grep -Eq "^   1\.0s  .*$" <(sed -n 1p "$E2E_WORK/jpeg.txt") || fail "first line is not the 1 s shot"
grep -Eq "^   3\.0s  .*$" <(sed -n 2p "$E2E_WORK/jpeg.txt") || fail "second line is not the 3 s shot"
grep -Evq "$LINE_RE" "$E2E_WORK/jpeg.txt" && fail "console line of unexpected form: $(grep -Ev "$LINE_RE" "$E2E_WORK/jpeg.txt")"
# The picture is a landscape, not an empty target: sky above, something darker below.
sky=$(convert "$out/s_0.jpg" -crop 320x30+0+0 -format '%[fx:int(255*mean.b)]' info:)
[ "$sky" -gt 60 ] || fail "no sky at the top of the shot (blue $sky)"
ls "$out" | grep -q '~' && fail "temporary files left: $(ls "$out")"
pass "JPEG shots: two 320x180 files that djpeg decodes, two console lines"

# BMP: rows of 1001 pixels take 3004 bytes; a ".JPG" in capitals gets BMP content too.
shoot "$E2E_WORK/bmp.txt" --shot "$out/b_{0}.bmp" --at 0.5 --res 1001x3 --quality 0 --seed 7
shoot "$E2E_WORK/caps.txt" --shot "$out/caps.JPG" --at 0.5 --res 1001x3 --quality 0 --seed 7
for f in "$out/b_0.bmp" "$out/caps.JPG"; do
    [ "$(stat -c %s "$f")" = $((54 + 3004 * 3)) ] || fail "$f has $(stat -c %s "$f") bytes, not 54 + 3004 x 3"
    [ "$(head -c 2 "$f")" = BM ] || fail "$f is not a BMP"
    [ "$(identify -format '%m %w %h' "$f")" = "BMP3 1001 3" ] || fail "$f: $(identify "$f")"
done
cmp -s "$out/b_0.bmp" "$out/caps.JPG" || fail "the same shot differs between the .bmp and .JPG names"
pass "BMP shots: 1001x3 with 3004-byte rows; .JPG in capitals holds BMP data"

# Whole seconds are stepped to exactly: the 3 s shot shows the state after 180 steps of 1/60 s,
# not the 179 of the 2.99 s shot.
shoot "$E2E_WORK/s299.txt" --shot "$out/t299.bmp" --at 2.99 "${SMALL[@]}"
shoot "$E2E_WORK/s300.txt" --shot "$out/t300.bmp" --at 3 "${SMALL[@]}"
cmp -s "$out/t299.bmp" "$out/t300.bmp" && fail "the 3 s shot shows the same picture as the 2.99 s shot"
pass "the 3 s shot is a step later than the 2.99 s shot"

# Shot times in decreasing order: the second is taken at once where the first left the flight.
shoot "$E2E_WORK/decreasing.txt" --shot "$out/d_{0}.bmp" --at 4,1 "${SMALL[@]}"
first=$(sed -n 1p "$E2E_WORK/decreasing.txt")
second=$(sed -n 2p "$E2E_WORK/decreasing.txt")
[ "${first:0:9}" = "   4.0s  " ] && [ "${second:0:9}" = "   1.0s  " ] || fail "times out of order: $first / $second"
[ "${first:9:23}" = "${second:9:23}" ] || fail "the second shot moved the flight: $first / $second"
pass "decreasing shot times: the second shot is taken at once, at the same place"

# A location code puts the camera at its place: a shot at time 0 reports the same code. Texts
# that are no code change nothing.
code="3R042-FZY8M-JX29T-1EJ1P"
shoot "$E2E_WORK/ort.txt" --shot "$out/o.bmp" --at 0 --ort "$code" "${SMALL[@]}"
grep -q "^   0.0s  $code  " "$E2E_WORK/ort.txt" || fail "the shot at the code's place reports: $(cat "$E2E_WORK/ort.txt")"
shoot "$E2E_WORK/plain.txt" --shot "$out/p.bmp" --at 0 "${SMALL[@]}"
# Printable noise from a fixed seed, so that a run never meets a text that happens to decode.
noise=$(awk 'BEGIN { srand(42); for (i = 0; i < 3000; i++) printf "%c", 33 + int(rand() * 94) }')
for ort in "" "$noise" "$(printf '\xC3\x28\xA0\xA1')" "${code:0:22}" "3R042-FZY8M-JX29T-1EJ1U"; do
    shoot "$E2E_WORK/badort.txt" --shot "$out/q.bmp" --at 0 --ort "$ort" "${SMALL[@]}"
    cmp -s "$E2E_WORK/plain.txt" "$E2E_WORK/badort.txt" || fail "--ort '${ort:0:30}' changed the shot: $(cat "$E2E_WORK/badort.txt")"
done
# A typed code is read symbol by symbol: what follows the 20th symbol is not looked at, and a
# letter in front is a symbol of its own.
shoot "$E2E_WORK/glued.txt" --shot "$out/g.bmp" --at 0 --ort "${code}7x" "${SMALL[@]}"
grep -q "^   0.0s  $code  " "$E2E_WORK/glued.txt" || fail "--ort ${code}7x: $(cat "$E2E_WORK/glued.txt")"
shoot "$E2E_WORK/glued.txt" --shot "$out/g.bmp" --at 0 --ort "x$code" "${SMALL[@]}"
grep -q "^   0.0s  X3R04-2FZY8-MJX29-T1EJ1  " "$E2E_WORK/glued.txt" || fail "--ort x$code: $(cat "$E2E_WORK/glued.txt")"
pass "--ort: a code gives its own place back; empty, noise, broken and short texts change nothing"

# Close-ups: the ruin view circles a ruin (near in every shot, from other places), the fall view
# reports the falls around it.
shoot "$E2E_WORK/ruin.txt" --shot "$out/r_{0}.jpg" --at 60,60 --ruinview --clean "${SMALL[@]}"
[ "$(grep -Ec ' Ruine [0-9]{1,3} m' "$E2E_WORK/ruin.txt")" = 2 ] || fail "ruin view without a near ruin: $(cat "$E2E_WORK/ruin.txt")"
[ "$(cut -c10-32 "$E2E_WORK/ruin.txt" | sort -u | wc -l)" = 2 ] || fail "both ruin shots from the same place"
shoot "$E2E_WORK/fall.txt" --shot "$out/f_{0}.jpg" --at 30 --fallview --clean "${SMALL[@]}"
grep -Eq ' Faelle [1-9][0-9]* \(Talschluss [0-9]+\)' "$E2E_WORK/fall.txt" || fail "fall view line: $(cat "$E2E_WORK/fall.txt")"
grep -Eq ' Wasserfall [0-9]+ m' "$E2E_WORK/fall.txt" || fail "the fall view is not near a waterfall: $(cat "$E2E_WORK/fall.txt")"
pass "ruin and fall close-ups"

# Overlays and motion blur follow the interactive program: the logo (bottom right) always, the
# clock (top right) with --clock, motion blur from the frame before the shot; --clean leaves out
# all three. Pixels that differ by more than 10 % in a corner show an overlay; any difference in
# the middle shows the blur (the same shot twice is the same to the byte).
VIEW=(--at 3 --res 320x180 --quality 2 --seed 7)
shoot "$E2E_WORK/ov.txt" --shot "$out/ov_clock.bmp" --clock "${VIEW[@]}"
shoot "$E2E_WORK/ov.txt" --shot "$out/ov_plain.bmp" "${VIEW[@]}"
shoot "$E2E_WORK/ov.txt" --shot "$out/ov_clean.bmp" --clean --clock "${VIEW[@]}"
shoot "$E2E_WORK/ov.txt" --shot "$out/ov_clean2.bmp" --clean "${VIEW[@]}"
cmp -s "$out/ov_clean.bmp" "$out/ov_clean2.bmp" || fail "--clean shots differ with and without --clock"
changed() {  # changed A B CROP FUZZ: pixels of the crop that differ by more than FUZZ
    convert "$1" -crop "$3" +repage "$E2E_WORK/a.ppm"
    convert "$2" -crop "$3" +repage "$E2E_WORK/b.ppm"
    compare -metric AE -fuzz "$4" "$E2E_WORK/a.ppm" "$E2E_WORK/b.ppm" null: 2>&1 | cut -d' ' -f1
}
LOGO=22x20+296+158 CLOCK=48x20+273+1 MIDDLE=200x100+40+50
[ "$(changed "$out/ov_plain.bmp" "$out/ov_clean.bmp" $LOGO 10%)" -gt 20 ] || fail "no logo in the shot"
[ "$(changed "$out/ov_clock.bmp" "$out/ov_clean.bmp" $CLOCK 10%)" -gt 20 ] || fail "no clock with --clock"
[ "$(changed "$out/ov_plain.bmp" "$out/ov_clean.bmp" $CLOCK 10%)" = 0 ] || fail "a clock without --clock"
[ "$(changed "$out/ov_plain.bmp" "$out/ov_clean.bmp" $MIDDLE 0)" -gt 0 ] || fail "no motion blur in the shot"
pass "still shots: logo always, clock with --clock, motion blur; --clean leaves out all three"

# Paths that cannot be written: the run goes on, prints its lines and leaves no file.
shoot "$E2E_WORK/missing.txt" --shot "$out/missing/m_{0}.jpg" --at 1,2 "${SMALL[@]}"
[ "$(wc -l <"$E2E_WORK/missing.txt")" = 2 ] || fail "the run did not go on after a missing folder"
[ ! -e "$out/missing" ] || fail "a missing folder was created"
printf keep >"$out/ro.jpg"
chmod 444 "$out/ro.jpg"
shoot "$E2E_WORK/ro.txt" --shot "$out/ro.jpg" --at 1 "${SMALL[@]}"
[ "$(cat "$out/ro.jpg")" = keep ] || fail "a read-only file was replaced"
# Names of up to 599 characters are written; longer ones are not cut to some other name.
long="$out/long"
mkdir -p "$long/$(printf 'd%.0s' {1..200})/$(printf 'e%.0s' {1..200})"
dirs="$long/$(printf 'd%.0s' {1..200})/$(printf 'e%.0s' {1..200})"
fill=$((599 - ${#dirs} - 1 - 4))
name599="$dirs/$(printf 'n%.0s' $(seq 1 $fill)).bmp"
[ "${#name599}" = 599 ] || fail "test set-up: name of ${#name599} characters"
shoot "$E2E_WORK/n599.txt" --shot "$name599" --at 0.5 --res 8x8 --quality 0 --seed 7
[ -f "$name599" ] || fail "a name of 599 characters was not written"
rm -f "$name599"
pattern600="$dirs/$(printf 'n%.0s' $(seq 1 $fill))x{0}.bm"  # 600 characters once {0} is 0
shoot "$E2E_WORK/n600.txt" --shot "$pattern600" --at 0.5 --res 8x8 --quality 0 --seed 7
[ -z "$(ls -A "$dirs")" ] || fail "a name of 600 characters left: $(ls "$dirs")"
[ "$(wc -l <"$E2E_WORK/n600.txt")" = 1 ] || fail "no console line for the unwritable shot"
pass "missing folder, read-only file and a 600-character name: no file, the run goes on"

# Output sizes that cannot be rendered: a message, an exit code other than 0, nothing written.
for res in 0x0 320x0 -5x10 100000x100000 16385x16 9000x9000; do
    rc=0
    msg=$(run_limited 60 "$LINUX_BIN" --shot "$out/res_{0}.jpg" --res "$res" --quality 0 2>&1) || rc=$?
    [ "$rc" != 0 ] && [ "$rc" != 124 ] || fail "--res $res: exit code $rc"
    echo "$msg" | grep -q "^Auflösung ${res} nicht möglich: Breite und Höhe 1 bis 16384" || fail "--res $res: '$msg'"
done
ls "$out"/res_* >/dev/null 2>&1 && fail "a refused size wrote a file"
pass "refused output sizes: message, exit code $rc, nothing written"
