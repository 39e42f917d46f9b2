#!/usr/bin/env bash
# Faults of a user's machine injected into the Windows program under Wine, where Wine lets them
# through: a file-size limit while still shots are written, a settings folder that is a file,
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
