# Still shots of the Windows program under Wine: JPEG and BMP files of the right size and format,
# the console lines, pictures and lines that match the Linux build's, paths that cannot be
# written and output sizes that are refused.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
out="$E2E_WORK/out"
rm -rf "$out"
mkdir -p "$out"
wout=$(winepath -w "$out")
SMALL=(--res 320x180 --quality 0 --seed 7)

shoot() {  # shoot OUTPUT_FILE ARGS...: runs the program, fails on an exit code other than 0
    local file=$1 rc=0
    shift
    wine_run 300 "$WIN_BIN/mirewing.exe" "$@" >"$file.raw" 2>&1 || rc=$?
    tr -d '\r' <"$file.raw" >"$file"
    [ "$rc" = 0 ] || fail "exit code $rc for $*: $(cat "$file")"
}

# JPEG shots: decodable, the right size, one console line per shot.
shoot "$E2E_WORK/jpeg.txt" --shot "$wout\\s_{0}.jpg" --at 2,8 "${SMALL[@]}"
for i in 0 1; do
    f="$out/s_$i.jpg"
    [ -f "$f" ] || fail "no $f: $(cat "$E2E_WORK/jpeg.txt")"
    djpeg "$f" >/dev/null || fail "djpeg cannot decode $f"
    [ "$(identify -format '%m %w %h' "$f")" = "JPEG 320 180" ] || fail "$f: $(identify "$f")"
done
[ "$(wc -l <"$E2E_WORK/jpeg.txt")" = 2 ] || fail "expected two console lines: $(cat "$E2E_WORK/jpeg.txt")"
grep -Eq '^   2\.0s  [0-9A-Z]{5}(-[0-9A-Z]{5}){3}  (tief  |mittel|hoch  ) y=-?[0-9]+\.[0-9] Boden=' "$E2E_WORK/jpeg.txt" \
    || fail "console line: $(cat "$E2E_WORK/jpeg.txt")"
pass "JPEG shots: two 320x180 files that djpeg decodes, two console lines"

# The same shots from the Linux build: the same lines, and pictures that differ by no more than
# rounding of the graphics driver would explain.
if [ -x "$LINUX_BIN" ]; then
    linux_out="$E2E_WORK/linux"
    rm -rf "$linux_out"
    mkdir -p "$linux_out"
    XDG_CACHE_HOME="$E2E_WORK/linux-cache" XDG_CONFIG_HOME="$E2E_WORK/linux-config" DISPLAY= \
        run_limited 300 "$LINUX_BIN" --shot "$linux_out/s_{0}.jpg" --at 2,8 "${SMALL[@]}" >"$E2E_WORK/linux.txt" \
        || fail "Linux run exit $?"
    cmp -s "$E2E_WORK/linux.txt" "$E2E_WORK/jpeg.txt" || fail "console lines differ: $(diff "$E2E_WORK/linux.txt" "$E2E_WORK/jpeg.txt")"
    for i in 0 1; do
        psnr=$(compare -metric PSNR "$linux_out/s_$i.jpg" "$out/s_$i.jpg" null: 2>&1 || true)
        [ "$psnr" = inf ] || (( $(echo "$psnr >= 40" | bc) )) || fail "shot $i: PSNR $psnr dB between the builds"
        pass "shot $i matches the Linux build's (PSNR $psnr dB)"
    done
    # A fuller preset with the clock: motion blur, sun rays, multisampling and both overlays.
    FULL=(--at 8 --res 320x180 --quality 3 --seed 7 --clock)
    shoot "$E2E_WORK/full.txt" --shot "$wout\\full.bmp" "${FULL[@]}"
    XDG_CACHE_HOME="$E2E_WORK/linux-cache" XDG_CONFIG_HOME="$E2E_WORK/linux-config" DISPLAY= \
        run_limited 300 "$LINUX_BIN" --shot "$linux_out/full.bmp" "${FULL[@]}" >"$E2E_WORK/linux-full.txt" \
        || fail "Linux run exit $?"
    psnr=$(compare -metric PSNR "$linux_out/full.bmp" "$out/full.bmp" null: 2>&1 || true)
    [ "$psnr" = inf ] || (( $(echo "$psnr >= 40" | bc) )) || fail "full preset: PSNR $psnr dB between the builds"
    pass "a shot with blur, rays and clock matches the Linux build's (PSNR $psnr dB)"
fi

# A view into the rain forest on "Niedrig" (near, middle and far tree lists, palms and plants):
# the placement compute shader and the tree draws give the same picture in both builds.
if [ -x "$LINUX_BIN" ]; then
    FOREST=(--at 20 --res 320x180 --quality 1 --seed 11 --time 12 --clean)
    shoot "$E2E_WORK/forest.txt" --shot "$wout\\forest.bmp" "${FOREST[@]}"
    XDG_CACHE_HOME="$E2E_WORK/linux-cache" XDG_CONFIG_HOME="$E2E_WORK/linux-config" DISPLAY= \
        run_limited 300 "$LINUX_BIN" --shot "$linux_out/forest.bmp" "${FOREST[@]}" >"$E2E_WORK/linux-forest.txt" \
        || fail "Linux forest run exit $?"
    cmp -s "$E2E_WORK/linux-forest.txt" "$E2E_WORK/forest.txt" \
        || fail "forest console lines differ: $(diff "$E2E_WORK/linux-forest.txt" "$E2E_WORK/forest.txt")"
    psnr=$(compare -metric PSNR "$linux_out/forest.bmp" "$out/forest.bmp" null: 2>&1 || true)
    [ "$psnr" = inf ] || (( $(echo "$psnr >= 40" | bc) )) || fail "forest view: PSNR $psnr dB between the builds"
    pass "forest view matches the Linux build's (PSNR $psnr dB)"
fi

# The ruin view, the fall view and a night by the river in both builds: ruins, river, waterfall
# sheets, pool and spray, fireflies drawn alike (spray and fireflies follow the simulation clock,
# which both builds step the same way).
if [ -x "$LINUX_BIN" ]; then
    views=("--ruinview --at 25 --seed 1" "--fallview --at 148 --seed 5" "--time 22 --at 20 --seed 1")
    for k in 0 1 2; do
        read -ra args <<<"${views[$k]}"
        shoot "$E2E_WORK/view_$k.txt" --shot "$wout\\view_$k.jpg" --res 320x180 --quality 2 --clean "${args[@]}"
        XDG_CACHE_HOME="$E2E_WORK/linux-cache" XDG_CONFIG_HOME="$E2E_WORK/linux-config" DISPLAY= \
            run_limited 300 "$LINUX_BIN" --shot "$linux_out/view_$k.jpg" --res 320x180 --quality 2 --clean "${args[@]}" \
            >"$E2E_WORK/linux_view_$k.txt" || fail "Linux run exit $? for ${views[$k]}"
        cmp -s "$E2E_WORK/linux_view_$k.txt" "$E2E_WORK/view_$k.txt" \
            || fail "console lines differ for ${views[$k]}: $(diff "$E2E_WORK/linux_view_$k.txt" "$E2E_WORK/view_$k.txt")"
        psnr=$(compare -metric PSNR "$linux_out/view_$k.jpg" "$out/view_$k.jpg" null: 2>&1 || true)
        [ "$psnr" = inf ] || (( $(echo "$psnr >= 40" | bc) )) || fail "${views[$k]}: PSNR $psnr dB between the builds"
        pass "${views[$k]} matches the Linux build's (PSNR $psnr dB)"
    done
fi

# ".JPG" in capitals gets BMP content: rows of 1001 pixels take 3004 bytes.
shoot "$E2E_WORK/caps.txt" --shot "$wout\\caps.JPG" --at 0.5 --res 1001x3 --quality 0 --seed 7
f="$out/caps.JPG"
[ "$(stat -c %s "$f")" = $((54 + 3004 * 3)) ] || fail "$f has $(stat -c %s "$f" 2>/dev/null) bytes, not 54 + 3004 x 3"
[ "$(identify -format '%m %w %h' "$f")" = "BMP3 1001 3" ] || fail "$f: $(identify "$f")"
pass ".JPG in capitals: a 1001x3 BMP"

# A missing folder and a read-only file: no file, the run goes on.
shoot "$E2E_WORK/missing.txt" --shot "$wout\\missing\\m_{0}.jpg" --at 1,2 "${SMALL[@]}"
[ "$(wc -l <"$E2E_WORK/missing.txt")" = 2 ] || fail "the run did not go on after a missing folder"
[ ! -e "$out/missing" ] || fail "a missing folder was created"
printf keep >"$out/ro.jpg"
wine cmd /c attrib +r "$wout\\ro.jpg" >/dev/null 2>&1
shoot "$E2E_WORK/ro.txt" --shot "$wout\\ro.jpg" --at 1 "${SMALL[@]}"
[ "$(cat "$out/ro.jpg")" = keep ] || fail "a read-only file was replaced"
[ "$(wc -l <"$E2E_WORK/ro.txt")" = 1 ] || fail "no console line for the read-only file's shot"
ls "$out" | grep -q '~' && fail "temporary files left: $(ls "$out")"
pass "missing folder and read-only file: no file, the run goes on"

# Output sizes that cannot be rendered: a message, an exit code other than 0, nothing written.
for res in 0x0 100000x100000; do
    rc=0
    wine_run 120 "$WIN_BIN/mirewing.exe" --shot "$wout\\res_{0}.jpg" --res "$res" >"$E2E_WORK/res.txt" 2>&1 || rc=$?
    [ "$rc" != 0 ] && [ "$rc" != 124 ] || fail "--res $res: exit code $rc"
    grep -q "^Auflösung $res nicht möglich" "$E2E_WORK/res.txt" || fail "--res $res: $(cat "$E2E_WORK/res.txt")"
done
ls "$out"/res_* >/dev/null 2>&1 && fail "a refused size wrote a file"
pass "refused output sizes: message, exit code $rc, nothing written"
