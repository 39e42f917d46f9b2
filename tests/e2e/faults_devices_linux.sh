#!/usr/bin/env bash
# Faults outside the program's own files, injected into real runs of the Linux program: a
# settings folder that is a file; shaders.bin of random bytes, of 100 MB or a folder; no sound
# device, a device ALSA cannot open and one that fails in the middle (its pipe's reader goes
# away); standard output closed or a pipe whose reader goes away; 10 MB and binary noise pasted
# from the clipboard. Each case checks that the run goes on and what is left on disk.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ -x "$LINUX_BIN" ] || fail "no program at $LINUX_BIN"
W="$E2E_WORK"
rm -rf "$W/home" "$W/config" "$W/cache" "$W/cases"
mkdir -p "$W/home" "$W/cases"
export HOME="$W/home" XDG_CONFIG_HOME="$W/config" XDG_CACHE_HOME="$W/cache" MESA_GL_VERSION_OVERRIDE=4.6
unset MESA_SHADER_CACHE_DISABLE
SHOT=(--res 32x24 --quality 0 --seed 3 --clean)
config="$XDG_CONFIG_HOME/mirewing"
cache="$XDG_CACHE_HOME/mirewing/shaders.bin"

# run_program LIMIT ARGS...: the program with its output in $W/out.txt; fails on another exit code.
run_program() {
    local limit=$1 rc=0
    shift
    run_limited "$limit" "$LINUX_BIN" "$@" >"$W/out.txt" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || { tail -n 20 "$W/out.txt" >&2; fail "$case_name: exit code $rc"; }
}

no_temporaries() {
    local left
    left=$(find "$@" -name '*.tmp~' 2>/dev/null | head -n 3)
    [ -z "$left" ] || fail "$case_name: temporary files left behind: $left"
}

# The start line of the last interactive run in stats.log.
start_line() { grep 'Start: Fenster' "$config/stats.log" | tail -n 1 | tr -d '\r'; }

# ---- shaders.bin ----
case_name="shaders.bin of random bytes"
mkdir -p "$(dirname "$cache")"
head -c 1000000 /dev/urandom >"$cache"
run_program 300 --hidden --duration 0.1 --stats "${SMALL_FRAMES[@]}"
start_line | grep -q '(uebersetzt)' || fail "$case_name: no compiled start: $(start_line)"
[ "$(head -c 4 "$cache")" = MWSB ] || fail "$case_name: the random file was not replaced by a cache"
cp "$cache" "$W/good_shaders.bin"
pass "$case_name: compiled and replaced by a valid cache ($(stat -c %s "$cache") bytes)"

case_name="shaders.bin of 100 MB"
truncate -s 100M "$cache"
run_program 300 --hidden --duration 0.1 --stats "${SMALL_FRAMES[@]}"
start_line | grep -q '(uebersetzt)' || fail "$case_name: no compiled start: $(start_line)"
[ "$(head -c 4 "$cache")" = MWSB ] && [ "$(stat -c %s "$cache")" -lt 67108864 ] ||
    fail "$case_name: the oversized file was not replaced ($(stat -c %s "$cache") bytes)"
pass "$case_name: ignored unread, compiled and replaced"

case_name="a folder named shaders.bin"
rm -f "$cache"
mkdir -p "$cache"
printf 'kept' >"$cache/inside.txt"
run_program 300 --hidden --duration 0.1 --stats "${SMALL_FRAMES[@]}"
start_line | grep -q '(uebersetzt)' || fail "$case_name: no compiled start: $(start_line)"
[ -d "$cache" ] && [ "$(cat "$cache/inside.txt")" = kept ] || fail "$case_name: the folder or its file changed"
no_temporaries "$(dirname "$cache")"
pass "$case_name: the folder stays as it was, the program compiles and runs"
rm -rf "$cache"
cp "$W/good_shaders.bin" "$cache"

# ---- the settings folder is a file ----
case_name="settings folder that is a file"
rm -rf "$config"
printf 'not a folder' >"$config"
mkdir -p "$W/cases/cwd"
(cd "$W/cases/cwd" && run_program 120 --hidden --duration 0.1 --stats "${SMALL_FRAMES[@]}")
[ "$(cat "$config")" = "not a folder" ] || fail "$case_name: the file in the folder's place changed"
# Without its folder the program falls back to the working folder, as for an unknown user folder.
grep -q 'Start: Fenster' "$W/cases/cwd/stats.log" || fail "$case_name: no stats.log in the working folder"
pass "$case_name: the file is untouched, the log goes to the working folder, the run ends normally"
rm -f "$config"

# ---- sound ----
case_name="no sound device"
rm -f "$HOME/.asoundrc"
run_program 120 --hidden --duration 0.1 --stats --music "${SMALL_FRAMES[@]}"
grep -q '^    Musik nicht verfuegbar' "$config/stats.log" || fail "$case_name: the log does not say the music is unavailable"
pass "$case_name: the music is reported unavailable and the run ends normally"

case_name="a sound device ALSA cannot open"
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$W/cases/no/such/folder/out.raw"
    format "raw"
}
EOF
run_program 120 --hidden --duration 0.1 --stats --music "${SMALL_FRAMES[@]}"
grep -Eq '^    Musik (nicht verfuegbar|an)' "$config/stats.log" || fail "$case_name: no music line"
pass "$case_name: the run ends normally ($(grep '^    Musik' "$config/stats.log" | tail -n 1 | tr -d '\r'))"

case_name="a sound device that fails in the middle"
# The device writes into a pipe whose reader stops after 200,000 bytes (about a second of sound)
# and goes away: every later write fails.
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "|exec head -c 200000 >$W/cases/sound.raw"
    format "raw"
}
EOF
rm -f "$W/cases/sound.raw"
run_program 300 --hidden --duration 3 --stats --music "${SMALL_FRAMES[@]}"
grep -q '^    Musik an' "$config/stats.log" || fail "$case_name: the music did not start"
[ "$(stat -c %s "$W/cases/sound.raw")" -eq 200000 ] || fail "$case_name: the reader did not get its 200,000 bytes"
pass "$case_name: the program outlives its device and ends normally"
rm -f "$HOME/.asoundrc"

# ---- standard output ----
d="$W/cases/out"
mkdir -p "$d"
shot_bytes=$((54 + 96 * 24))
case_name="standard output closed"
rc=0
run_limited 120 "$LINUX_BIN" --shot "$d/closed_{0}.bmp" --at 0,1,2 "${SHOT[@]}" >&- 2>&- || rc=$?
[ "$rc" -eq 0 ] || fail "$case_name: exit code $rc"
for i in 0 1 2; do
    [ "$(stat -c %s "$d/closed_$i.bmp" 2>/dev/null)" = "$shot_bytes" ] || fail "$case_name: shot $i missing or cut"
done
pass "$case_name: every shot written whole, exit code 0"

case_name="a pipe whose reader goes away"
set +o pipefail
run_limited 120 "$LINUX_BIN" --shot "$d/pipe_{0}.bmp" --at 0,1,2 "${SHOT[@]}" | head -c 1 >/dev/null
rc=${PIPESTATUS[0]}
set -o pipefail
[ "$rc" -eq 0 ] || fail "$case_name: exit code $rc (141 is death by SIGPIPE)"
for i in 0 1 2; do
    [ "$(stat -c %s "$d/pipe_$i.bmp" 2>/dev/null)" = "$shot_bytes" ] || fail "$case_name: shot $i missing or cut"
done
pass "$case_name: the run goes on after the reader left and writes every shot"

# ---- the clipboard ----
if command -v xclip >/dev/null; then
    case_name="10 MB and binary noise on the clipboard"
    start_xvfb
    brightness() { convert "$1" -format '%[fx:int(1000*mean)]' info:; }
    "$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --seed 7 --time 12 --nomusic >"$W/clip.out" 2>&1 &
    pid=$!
    wid=$(wait_for_window 'Quorvane' 60)
    [ -n "$wid" ] || { kill "$pid"; fail "$case_name: no window"; }
    [ "$(wait_for_picture "$W/clip-day.png" 200 200 60)" -gt 30 ] || { kill "$pid"; fail "$case_name: no picture"; }
    day=$(brightness "$W/clip-day.png")
    head -c 10000000 /dev/zero | tr '\0' 'a' | xclip -selection clipboard
    xdotool key --window "$wid" ctrl+v 2>/dev/null
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "$case_name: the program ended on 10 MB of text"
    head -c 65536 /dev/urandom | xclip -selection clipboard
    xdotool key --window "$wid" ctrl+v 2>/dev/null
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "$case_name: the program ended on binary noise"
    screenshot "$W/clip-after.png"
    now=$(brightness "$W/clip-after.png")
    [ $((now * 10)) -ge $((day * 5)) ] || { kill "$pid"; fail "$case_name: the picture changed ($day -> $now)"; }
    xdotool key --window "$wid" Escape 2>/dev/null
    wait_for_exit "$pid" 30 || { kill "$pid"; fail "$case_name: Esc did not end the program"; }
    wait "$pid" || fail "$case_name: exit code $?"
    pass "$case_name: nothing happens, the flight goes on, Esc ends it normally (brightness $day -> $now)"
else
    echo "skip: xclip is not installed (tools/setup.sh)"
fi
