# Both builds on a software rasterizer (llvmpipe, which Wine reports too) with no quality flags
# and the shader cache warm: automatic quality starts at the lowest level, the window shows its
# first frame within 5 s and Esc ends it within 2 s, and a hidden run of 3 s of flight ends within
# a minute.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"
export MESA_GL_VERSION_OVERRIDE=4.6

# first_frame_seconds LOG: the program's own time of its first frame, from stats.log.
first_frame_seconds() { sed -n 's/^    erstes Bild nach \([0-9.]*\) s.*/\1/p' "$1" | tail -n 1; }

# check_log NAME LOG: the stats header names llvmpipe and the lowest level, and the first frame
# came within 5 s.
check_log() {
    local name=$1 log=$2 first
    [ -f "$log" ] || fail "$name: no stats.log"
    grep -q 'GPU llvmpipe' "$log" || fail "$name: the renderer is not llvmpipe: $(grep GPU "$log" | tr -d '\r')"
    grep -q 'Qualitaet automatisch, Start Minimal |' "$log" \
        || fail "$name: does not start at Minimal: $(grep Qualitaet "$log" | tr -d '\r')"
    first=$(first_frame_seconds "$log")
    [ -n "$first" ] || fail "$name: no first-frame line in stats.log"
    (( $(echo "$first <= 5.0" | bc) )) || fail "$name: first frame after $first s"
    pass "$name: starts at Minimal, first frame after $first s"
}

# ---- Linux ----
export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"
mkdir -p "$HOME"
run_limited 300 "$LINUX_BIN" --hidden --duration 0.05 "${SMALL_FRAMES[@]}" >/dev/null 2>&1 || fail "warming the shader cache"
[ -f "$XDG_CACHE_HOME/mirewing/shaders.bin" ] || fail "no shader cache after the first run"

start=$(date +%s.%N)
run_limited 60 "$LINUX_BIN" --hidden --duration 3 >"$E2E_WORK/hidden.out" 2>&1 || fail "hidden run: exit $? (124: longer than 60 s)"
pass "Linux: --hidden --duration 3 ended after $(echo "$(date +%s.%N) - $start" | bc) s"

start_xvfb
log="$XDG_CONFIG_HOME/mirewing/stats.log"
rm -f "$log"
"$LINUX_BIN" --windowed --stats >"$E2E_WORK/windowed.out" 2>&1 &
pid=$!
wid=$(wait_for_window 'Quorvane' 10)
[ -n "$wid" ] || { kill $pid; fail "Linux: no window appeared"; }
for _ in $(seq 1 100); do [ -n "$(first_frame_seconds "$log" 2>/dev/null)" ] && break; sleep 0.1; done
check_log "Linux --windowed" "$log"
sent=$(date +%s.%N)
xdotool key --window "$wid" Escape
wait_for_exit $pid 2 || { kill $pid; fail "Linux: Esc did not end the program within 2 s"; }
pass "Linux: Esc ended the program after $(echo "$(date +%s.%N) - $sent" | bc) s"

# ---- Windows under Wine ----
[ -f "$WINDOWS_BIN_DIR/mirewing.exe" ] || { echo "SKIP: no Windows build for the Wine half"; exit 0; }
wine_prepare_copy
wine_setup
trap 'wine_stop; cleanup_display' EXIT
wine_run 300 "$WIN_BIN/mirewing.exe" --hidden --duration 0.05 "${SMALL_FRAMES[@]}" >/dev/null 2>&1 || fail "Wine: warming the shader cache"
[ -f "$WIN_APPDATA/Mirewing/shaders.bin" ] || fail "Wine: no shader cache after the first run"

start=$(date +%s.%N)
wine_run 60 "$WIN_BIN/mirewing.exe" --hidden --duration 3 >"$E2E_WORK/wine_hidden.out" 2>&1 \
    || fail "Wine: hidden run: exit $? (124: longer than 60 s)"
pass "Wine: --hidden --duration 3 ended after $(echo "$(date +%s.%N) - $start" | bc) s"

(
    rc=0
    wine_run 120 "$WIN_BIN/mirewing.exe" --windowed --stats >"$E2E_WORK/wine_windowed.out" 2>&1 || rc=$?
    echo $rc >"$E2E_WORK/wine_windowed.rc"
) &
runner=$!
id=$(wait_for_window '^Quorvane – Mirewing$' 120)
[ -n "$id" ] || fail "Wine: no window appeared"
# stats.log lies next to the program when that folder is writable, else in LOCALAPPDATA; it is
# written after the window appears, so the place is known only once one of them has the line.
winlog="$WIN_BIN/stats.log"
for _ in $(seq 1 100); do
    for candidate in "$WIN_BIN/stats.log" "$WIN_APPDATA/Mirewing/stats.log"; do
        [ -n "$(first_frame_seconds "$candidate" 2>/dev/null)" ] && { winlog=$candidate; break 2; }
    done
    sleep 0.1
done
check_log "Wine --windowed" "$winlog"
sent=$(date +%s.%N)
xdotool key --window "$id" Escape 2>/dev/null
gone=""
for _ in $(seq 1 20); do
    xdotool search --onlyvisible --name '^Quorvane – Mirewing$' >/dev/null 2>&1 || { gone=1; break; }
    sleep 0.1
done
[ -n "$gone" ] || fail "Wine: Esc did not close the window within 2 s"
pass "Wine: Esc closed the window after $(echo "$(date +%s.%N) - $sent" | bc) s"
wait_for_exit $runner 30 || fail "Wine: the program did not end after Esc"
wait $runner || true
[ "$(cat "$E2E_WORK/wine_windowed.rc")" = 0 ] || fail "Wine: exit code $(cat "$E2E_WORK/wine_windowed.rc") after Esc"
