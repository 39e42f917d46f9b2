# Photos of the Windows program under Wine: the photo key writes a JPEG of 3840 x 2160 into the
# Pictures folder's "Mirewing" subfolder that djpeg decodes and whose Exif exiftool reads; further
# presses give files of their own; the viewer key starts the parent application (a stand-in that
# records its command line) with the folder before the first photo and the newest photo after.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane_is1'
# Wine links the prefix's Pictures folder to a folder of the Unix user: the photos this test
# makes (newer than the marker) go again when it ends.
touch "$E2E_WORK/before-photos"
remove_own_photos() {
    [ -n "${photos:-}" ] && [ -d "$photos" ] &&
        find "$photos" -maxdepth 1 -name 'Mirewing_2*.jpg' -newer "$E2E_WORK/before-photos" -delete 2>/dev/null
    return 0
}
trap 'remove_own_photos; wine reg delete "$key" /f >/dev/null 2>&1 || true; wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6

viewer="$E2E_WORK/Quorvane Viewer"
mkdir -p "$viewer"
x86_64-w64-mingw32-g++-posix -O2 -mwindows -static -o "$viewer/Quorvane.exe" "$SOURCE_DIR/tests/fixtures/record_arguments.cpp" \
    || fail "could not build the stand-in parent application"
wine reg add "$key" /v InstallLocation /t REG_SZ /d "$(winepath -w "$viewer")" /f >/dev/null 2>&1 || fail "reg add"
arguments="$viewer/arguments.txt"
# The one argument the stand-in was started with (the program path itself may be quoted or not).
argument() { sed -n 's/^.*Quorvane\.exe"\{0,1\} "\([^"]*\)"$/\1/p' "$arguments"; }
wait_arguments() {
    for _ in $(seq 1 300); do [ -s "$arguments" ] && break; sleep 0.1; done
    [ -s "$arguments" ] || fail "the parent application was not started"
}

(
    rc=0
    wine_run 1800 "$WIN_BIN/mirewing.exe" --windowed "${SMALL_FRAMES[@]}" --stats --nomusic >"$E2E_WORK/photos.out" 2>&1 || rc=$?
    echo $rc >"$E2E_WORK/photos.rc"
) &
runner=$!
id=$(wait_for_window '^Quorvane – Mirewing$' 120)
[ -n "$id" ] || fail "no window appeared"
pixel=$(wait_for_picture "$E2E_WORK/window.png" 200 200 120)
[ "$pixel" -gt 30 ] || fail "no picture in the window"

rm -f "$arguments"
xdotool key --window "$id" f
wait_arguments
folder=$(argument)
case "$folder" in *\\Mirewing) ;; *) fail "before any photo the viewer got: $(cat "$arguments")" ;; esac
photos=$(winepath -u "$folder")
[ -d "$photos" ] || fail "no folder $photos"
pass "before any photo the viewer key starts the parent application with $folder"

jpegs() { ls "$photos" 2>/dev/null | grep -c '\.jpg$' || true; }
before=$(jpegs)
for n in 1 2 3; do
    xdotool key --window "$id" p
    for _ in $(seq 1 1200); do [ "$(jpegs)" -ge $((before + n)) ] && break; sleep 0.5; done
    [ "$(jpegs)" = $((before + n)) ] || fail "after press $n there are $(jpegs) photos: $(ls "$photos")"
done
ls "$photos" | grep -q '~' && fail "temporary files left: $(ls "$photos")"
newest="$photos/$(ls -t "$photos" | grep '\.jpg$' | head -n 1)"
[[ "$(basename "$newest")" =~ ^Mirewing_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}(_[0-9]+)?\.jpg$ ]] || fail "name: $newest"
[ "$(grep -c ' Foto ' "$WIN_BIN/stats.log")" = 3 ] || fail "photo lines in stats.log: $(grep ' Foto ' "$WIN_BIN/stats.log")"
pass "three presses: three photos in $folder"

djpeg "$newest" >"$E2E_WORK/photo.ppm" || fail "djpeg cannot decode $newest"
[ "$(identify -format '%w %h' "$E2E_WORK/photo.ppm")" = "3840 2160" ] || fail "size: $(identify "$E2E_WORK/photo.ppm")"
exif() { exiftool -s3 -"$1" "$newest"; }
[ "$(exif Make)" = Quorvane ] && [ "$(exif Model)" = Mirewing ] && [ "$(exif Software)" = "Quorvane Mirewing 0.1.0" ] \
    && [ "$(exif Artist)" = "Quorvane Mirewing" ] || fail "Exif: $(exiftool -s "$newest" | head -n 40)"
[[ "$(exif Copyright)" =~ ^Mirewing\ -\ [0-9A-Z]{5}(-[0-9A-Z]{5}){3}$ ]] || fail "Copyright: $(exif Copyright)"
[[ "$(exif DateTimeOriginal)" =~ ^[0-9]{4}:[0-9]{2}:[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || fail "date: $(exif DateTimeOriginal)"
[[ "$(exif Comment)" == *" | Tageszeit "*" | Ortscode $(exif Copyright | sed 's/^Mirewing - //')" ]] || fail "Comment: $(exif Comment)"
pass "the newest photo: 3840x2160 that djpeg decodes, with its Exif texts and description"

rm -f "$arguments"
xdotool key --window "$id" f
wait_arguments
[ "$(winepath -u "$(argument)")" = "$newest" ] || fail "after the photos the viewer got: $(cat "$arguments")"
pass "the viewer key starts the parent application with the newest photo"

xdotool key --window "$id" Escape
wait_for_exit $runner 120 || fail "Esc did not end the program"
wait $runner || true
[ "$(cat "$E2E_WORK/photos.rc")" = 0 ] || fail "exit code $(cat "$E2E_WORK/photos.rc")"
pass "Esc ends the program with exit 0"
