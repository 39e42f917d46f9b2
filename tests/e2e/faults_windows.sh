#!/usr/bin/env bash
# Faults of a user's machine injected into the Windows program under Wine, where Wine lets them
# through: a file-size limit while still shots, photos, a recording's WAV, settings.ini, stats.log
# and shaders.bin are written, a WAV folder that is missing, a settings folder that is a file,
# shaders.bin of random bytes, of 100 MB or a folder, standard output into a pipe whose reader
# goes away, 10 MB and binary noise pasted from the clipboard. (Wine has no sound device here, so
# the program always runs without one; read-only folders and a full disk need the mounts of the
# Linux tests, which Wine's own server does not share.)
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
W="$E2E_WORK"
out="$W/out"
rm -rf "$out"
mkdir -p "$out"
wout=$(winepath -w "$out")
SHOT=(--res 32x24 --quality 0 --seed 3 --clean)
folder="$WIN_APPDATA/Mirewing"
cache="$folder/shaders.bin"
log="$WIN_BIN/stats.log"  # next to the program first

shot_lines() { tr -d '\r' <"$W/out.txt" | grep -cE '[0-9A-Z]{5}(-[0-9A-Z]{5}){3}' || true; }

run_program() {  # run_program ARGS...: fails on an exit code other than 0
    local rc=0
    wine_run 300 "$WIN_BIN/mirewing.exe" "$@" >"$W/out.txt" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || fail "$case_name: exit code $rc: $(tail -n 5 "$W/out.txt")"
}

start_line() { tr -d '\r' <"$log" | grep 'Start: Fenster' | tail -n 1; }

case_name="warm-up"
run_program --hidden --duration 0.1 --stats "${SMALL_FRAMES[@]}"
[ "$(head -c 4 "$cache")" = MWSB ] || fail "no shaders.bin after the first start"
cp "$cache" "$W/good_shaders.bin"

case_name="size limit: still shots"
printf 'previous picture' >"$out/shot_0.bmp"
cp "$out/shot_0.bmp" "$W/previous.bmp"
rc=0
# 64 x 48 as BMP has 9,270 bytes, beyond the 8 KB limit.
(trap '' XFSZ; ulimit -f 8; wine_run 300 "$WIN_BIN/mirewing.exe" --shot "$wout\\shot_{0}.bmp" --at 0,1 --res 64x48 \
    --quality 0 --seed 3 --clean) >"$W/out.txt" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "$case_name: exit code $rc"
[ "$(shot_lines)" -eq 2 ] || fail "$case_name: the run did not go on through both shots: $(cat "$W/out.txt")"
cmp -s "$out/shot_0.bmp" "$W/previous.bmp" || fail "$case_name: the previous shot changed"
[ ! -e "$out/shot_1.bmp" ] || fail "$case_name: a shot beyond the limit was written"
[ -z "$(find "$out" -name '*.tmp~')" ] || fail "$case_name: a temporary file was left"
pass "$case_name: the previous file survives, nothing half-written, the run goes on"

# ---- shaders.bin ----
for kind in random huge folder; do
    case_name="shaders.bin: $kind"
    rm -rf "$cache"
    case $kind in
    random) head -c 1000000 /dev/urandom >"$cache" ;;
    huge) truncate -s 100M "$cache" ;;
    folder) mkdir -p "$cache" && printf 'kept' >"$cache/inside.txt" ;;
    esac
    run_program --hidden --duration 0.1 --stats "${SMALL_FRAMES[@]}"
    start_line | grep -q '(uebersetzt)' || fail "$case_name: no compiled start: $(start_line)"
    if [ $kind = folder ]; then
        [ -d "$cache" ] && [ "$(cat "$cache/inside.txt")" = kept ] || fail "$case_name: the folder changed"
    else
        [ "$(head -c 4 "$cache")" = MWSB ] && [ "$(stat -c %s "$cache")" -lt 67108864 ] ||
            fail "$case_name: not replaced by a valid cache"
    fi
    [ -z "$(find "$folder" -name '*.tmp~')" ] || fail "$case_name: a temporary file was left"
    pass "$case_name: compiled, and the file replaced (a folder left as it was)"
done
rm -rf "$cache"
cp "$W/good_shaders.bin" "$cache"

case_name="settings folder that is a file"
mv "$folder" "$W/folder-kept"
printf 'not a folder' >"$folder"
run_program --hidden --duration 0.1 --stats "${SMALL_FRAMES[@]}"
[ "$(cat "$folder")" = "not a folder" ] || fail "$case_name: the file in the folder's place changed"
pass "$case_name: the file is untouched and the run ends normally"
rm -f "$folder"
mv "$W/folder-kept" "$folder"

case_name="a pipe whose reader goes away"
rm -f "$out"/pipe_*
set +o pipefail
wine_run 300 "$WIN_BIN/mirewing.exe" --shot "$wout\\pipe_{0}.bmp" --at 0,1,2 "${SHOT[@]}" | head -c 1 >/dev/null
rc=${PIPESTATUS[0]}
set -o pipefail
[ "$rc" -eq 0 ] || fail "$case_name: exit code $rc"
for i in 0 1 2; do
    [ "$(stat -c %s "$out/pipe_$i.bmp" 2>/dev/null)" = $((54 + 96 * 24)) ] || fail "$case_name: shot $i missing or cut"
done
pass "$case_name: every shot written whole, exit code 0"

if command -v xclip >/dev/null; then
    case_name="10 MB and binary noise on the clipboard"
    brightness() { convert "$1" -format '%[fx:int(1000*mean)]' info:; }
    wine_run 300 "$WIN_BIN/mirewing.exe" --windowed "${SMALL_FRAMES[@]}" --seed 7 --time 12 --nomusic >"$W/clip.out" 2>&1 &
    pid=$!
    wid=$(wait_for_window 'Mirewing' 120)
    [ -n "$wid" ] || fail "$case_name: no window"
    [ "$(wait_for_picture "$W/clip-day.png" 200 200 60)" -gt 30 ] || fail "$case_name: no picture"
    day=$(brightness "$W/clip-day.png")
    head -c 10000000 /dev/zero | tr '\0' 'a' | xclip -selection clipboard
    xdotool key --window "$wid" ctrl+v 2>/dev/null
    sleep 3
    head -c 65536 /dev/urandom | xclip -selection clipboard
    xdotool key --window "$wid" ctrl+v 2>/dev/null
    sleep 3
    kill -0 "$pid" 2>/dev/null || fail "$case_name: the program ended"
    screenshot "$W/clip-after.png"
    now=$(brightness "$W/clip-after.png")
    [ $((now * 10)) -ge $((day * 5)) ] || fail "$case_name: the picture changed ($day -> $now)"
    xdotool key --window "$wid" Escape 2>/dev/null
    wait_for_exit "$pid" 60 || fail "$case_name: Esc did not end the program"
    pass "$case_name: nothing happens, the flight goes on, Esc ends it (brightness $day -> $now)"
else
    echo "skip: xclip is not installed (tools/setup.sh)"
fi

# ---- the recording's WAV and photos under a file-size limit ----
# A server started by a limited run would carry its limit into the prefix's registry files; one
# started here without a limit serves every run below (once the one of the runs above is gone).
timeout 60 wineserver -w || true
wineserver -p600
REC=(--res 64x36 --quality 0 --seed 7)
exe="$WIN_BIN/mirewing.exe"

# record_wine WINDOWS_PATH SECONDS LIMIT_KB: the frames into a pipe that counts them (the pipe is
# no file, so the limit falls on the WAV alone); byte count in $W/frames.txt, standard error in
# $W/err.txt; fails on an exit code other than 0.
record_wine() {
    local rc
    set +e
    limited "$3" timeout --kill-after=5 300 wine "$exe" --record "$1" "${REC[@]}" --duration "$2" \
        2>"$W/err.txt" | wc -c >"$W/frames.txt"
    rc=${PIPESTATUS[0]}
    set -e
    [ "$rc" = 0 ] || fail "$case_name: exit code $rc: $(cat "$W/err.txt")"
}

case_name="size limit: the WAV"
head -c 5000 /dev/urandom >"$out/sound.wav"
cp "$out/sound.wav" "$W/previous.wav"
record_wine "$wout\\sound.wav" 1 64
[ "$(cat "$W/frames.txt")" = $((60 * 64 * 36 * 3)) ] || fail "$case_name: $(cat "$W/frames.txt") bytes of frames, not 60 frames"
tr -d '\r' <"$W/err.txt" | grep -qF "Aufnahme: WAV-Datei nicht geschrieben: $wout\\sound.wav" || fail "$case_name: no message: $(cat "$W/err.txt")"
cmp -s "$out/sound.wav" "$W/previous.wav" || fail "$case_name: the earlier WAV changed"
[ -z "$(find "$out" -name '*~')" ] || fail "$case_name: a temporary file was left"
record_wine "$wout\\short.wav" 0.05 64
[ "$(stat -c %s "$out/short.wav")" = $((44 + 3 * 735 * 8)) ] || fail "$case_name: the WAV within the limit has $(stat -c %s "$out/short.wav") bytes"
pass "$case_name: every frame goes out, the earlier WAV survives, the message names it; a short track within the limit is written whole"

case_name="missing folder: the WAV"
record_wine "$wout\\absent\\sound.wav" 1 unlimited
[ "$(cat "$W/frames.txt")" = $((60 * 64 * 36 * 3)) ] || fail "$case_name: $(cat "$W/frames.txt") bytes of frames"
tr -d '\r' <"$W/err.txt" | grep -qF "Aufnahme: WAV-Datei nicht geschrieben" || fail "$case_name: no message: $(cat "$W/err.txt")"
[ ! -e "$out/absent" ] || fail "$case_name: the folder was made"
pass "$case_name: every frame goes out, nothing is made, the message names the file"

case_name="size limit: photos"
# The prefix's Pictures folder (Wine links it to a folder of the Unix user); the photos go into
# its "Mirewing" subfolder, where an earlier photo lies that the fault must leave alone.
photos="$(readlink -f "$WINEPREFIX/drive_c/users/$(id -un)/Pictures")/Mirewing"
mkdir -p "$photos"
earlier="$photos/Mirewing_earlier_faults_windows.jpg"
head -c 20000 /dev/urandom >"$earlier"
cp "$earlier" "$W/previous.jpg"
touch "$W/before-photos"
sleep 1
new_photos() { find "$photos" -maxdepth 1 -name 'Mirewing_2*.jpg' -newer "$W/before-photos" | wc -l; }
log="$WIN_BIN/stats.log"
presses() { tr -d '\r' <"$log" 2>/dev/null | grep -cE ' Foto [0-9_-]+$' || true; }
rm -f "$log"
limited 256 wine cmd /c "set LOCALAPPDATA=$(winepath -w "$WIN_APPDATA")&& $(winepath -w "$exe") --windowed ${SMALL_FRAMES[*]} --nomusic --stats" \
    >"$W/photos.out" 2>&1 &
runner=$!
wid=$(wait_for_window 'Mirewing' 120)
[ -n "$wid" ] || fail "$case_name: no window"
# The program's own Wine process: its command line starts with the copy's path.
pid=$(pgrep -n -f "^$(winepath -w "$exe" | sed 's/[^A-Za-z0-9]/./g')" || true)
[ -n "$pid" ] || fail "$case_name: the program's process is not found"
sleep 2
xdotool key --window "$wid" p
for _ in $(seq 1 600); do
    tr -d '\r' <"$log" 2>/dev/null | grep -q ' Foto [0-9_-]* nicht gespeichert: Schreiben fehlgeschlagen' && break
    sleep 0.5
done
tr -d '\r' <"$log" | grep -q 'nicht gespeichert: Schreiben fehlgeschlagen' || fail "$case_name: the log does not say that the photo was lost: $(grep Foto "$log")"
[ "$(new_photos)" = 0 ] || fail "$case_name: a photo was written beyond the limit"
prlimit --pid "$pid" --fsize=unlimited
xdotool key --window "$wid" p
for _ in $(seq 1 600); do [ "$(new_photos)" -ge 1 ] && break; sleep 0.5; done
[ "$(new_photos)" = 1 ] || fail "$case_name: $(new_photos) photos after the limit was lifted"
xdotool key --window "$wid" Escape
wait "$runner" || fail "$case_name: exit code $?"
newest=$(find "$photos" -maxdepth 1 -name 'Mirewing_2*.jpg' -newer "$W/before-photos")
djpeg "$newest" >"$W/photo.ppm" || fail "$case_name: the photo after the limit does not decode"
[ "$(identify -format '%w %h' "$W/photo.ppm")" = "3840 2160" ] || fail "$case_name: photo of $(identify "$W/photo.ppm")"
cmp -s "$earlier" "$W/previous.jpg" || fail "$case_name: the earlier photo changed"
[ -z "$(find "$photos" -maxdepth 1 -name '*~')" ] || fail "$case_name: a temporary file was left"
[ "$(presses)" = 2 ] || fail "$case_name: $(presses) photo presses in the log"
rm -f "$earlier" "$newest"
pass "$case_name: the photo beyond 256 KB is not written and the log says so, the earlier photo survives, the next one is whole"

case_name="size limit: settings.ini, stats.log, shaders.bin"
# A windowed run writes settings.ini at its end (the window's placement), stats.log as it goes and
# shaders.bin after compiling (the earlier one is damaged); under a limit of 0 nothing fits, so
# every earlier file must survive as it was.
printf '# earlier\r\nquality=2\r\nvolume=33\r\nwindow=11,22,333,444,0\r\n' >"$folder/settings.ini"
printf 'earlier line\r\n' >"$log"
head -c 1000 /dev/urandom >"$cache"
mkdir -p "$W/previous"
cp "$folder/settings.ini" "$log" "$cache" "$W/previous/"
rc=0
limited 0 timeout --kill-after=5 300 wine cmd /c \
    "set LOCALAPPDATA=$(winepath -w "$WIN_APPDATA")&& $(winepath -w "$exe") --windowed --duration 0.2 --stats ${SMALL_FRAMES[*]}" \
    >"$W/out.txt" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "$case_name: exit code $rc: $(tail -n 5 "$W/out.txt")"
cmp -s "$folder/settings.ini" "$W/previous/settings.ini" || fail "$case_name: settings.ini changed: $(cat "$folder/settings.ini")"
cmp -s "$log" "$W/previous/stats.log" || fail "$case_name: stats.log changed: $(tail -c 200 "$log")"
cmp -s "$cache" "$W/previous/shaders.bin" || fail "$case_name: shaders.bin changed"
[ -z "$(find "$folder" "$WIN_BIN" -name '*~')" ] || fail "$case_name: a temporary file was left"
# The same run without the limit does write all three: the checks above could have failed.
run_program --windowed --duration 0.2 --stats "${SMALL_FRAMES[@]}"
! cmp -s "$folder/settings.ini" "$W/previous/settings.ini" || fail "$case_name: the run without a limit did not write settings.ini"
[ "$(stat -c %s "$log")" -gt "$(stat -c %s "$W/previous/stats.log")" ] || fail "$case_name: the run without a limit wrote no log lines"
[ "$(head -c 4 "$cache")" = MWSB ] || fail "$case_name: the run without a limit did not write shaders.bin"
pass "$case_name: nothing could be written, every earlier file survives, the run ends normally (without the limit it writes all three)"
