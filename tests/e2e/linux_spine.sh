# The Linux program end to end: hidden runs without a display, the fatal path without OpenGL 4.6,
# a real window under Xvfb that Esc closes, stats.log and the saved window placement.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"
mkdir -p "$HOME"

# Hidden runs need no X server at all.
(
    unset DISPLAY
    start=$(date +%s.%N)
    MESA_GL_VERSION_OVERRIDE=4.6 run_limited 60 "$LINUX_BIN" --hidden --duration 3 "${SMALL_FRAMES[@]}" || fail "hidden run exit $?"
    elapsed=$(echo "$(date +%s.%N) - $start" | bc)
    (( $(echo "$elapsed >= 2.9" | bc) )) || fail "hidden run ended after $elapsed s, before 3 s of simulation"
    pass "hidden --duration 3 exits 0 after $elapsed s"

    set +e
    out=$(env -u MESA_GL_VERSION_OVERRIDE "$LINUX_BIN" --hidden --duration 3 2>&1)
    rc=$?
    set -e
    [ "$rc" = 1 ] || fail "without OpenGL 4.6 the exit code is $rc, not 1"
    [ "$out" = "Quorvane Mirewing: OpenGL 4.6 nicht verfügbar." ] || fail "unexpected fatal text: $out"
    pass "no OpenGL 4.6: exit 1 with the fatal line"

    # Automatic quality starts at "Minimal" on llvmpipe: a few small frames only.
    MESA_GL_VERSION_OVERRIDE=4.6 run_limited 120 "$LINUX_BIN" --hidden --duration 0.2 --scale 0.1 --stats || fail "stats run"
    log="$XDG_CONFIG_HOME/mirewing/stats.log"
    grep -q '^=== .* | Rechner .* | CPU .* Threads)' "$log" || fail "stats header missing"
    grep -q '^    GPU llvmpipe.* | OpenGL 4.6.* | Mirewing' "$log" || fail "GPU line missing"
    grep -q '^    Bildschirm 1600x900 @ 60 Hz | Modus Interactive | Qualitaet automatisch, Start .* | Seed ' "$log" \
        || fail "display line missing"
    grep -qE '^    Start: Fenster [0-9.]+ s, Shader [0-9.]+ s \((uebersetzt|aus dem Zwischenspeicher)\), Welt [0-9.]+ s, Musik [0-9.]+ s' "$log" \
        || fail "start line missing"
    grep -q '^    erstes Bild nach [0-9.]* s' "$log" || fail "first-frame line missing"
    [ "$(grep -c $'\r$' "$log")" = "$(wc -l < "$log")" ] || fail "log lines must end in CR LF"
    pass "stats.log header and start lines"
)

start_xvfb
export MESA_GL_VERSION_OVERRIDE=4.6
"$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" >"$E2E_WORK/windowed.out" 2>&1 &
pid=$!
wid=$(wait_for_window 'Quorvane' 10)
[ -n "$wid" ] || { kill $pid; fail "no window appeared"; }
# The window's picture is not the black of the empty root window (the first frame may take a few
# seconds while the shaders are compiled and the first heightmap is drawn).
pixel=$(wait_for_picture "$E2E_WORK/windowed.png" 200 200 60)
[ "$pixel" -gt 30 ] || { kill $pid; fail "screenshot shows no picture in the window (brightness $pixel)"; }
xdotool key --window "$wid" Escape
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { kill $pid; fail "Esc did not end the program"; }
set +e
wait $pid
rc=$?
set -e
[ "$rc" = 0 ] || fail "windowed run ended with exit $rc"
pass "windowed run shows a window and Esc ends it with exit 0"
grep -qE '^window=-?[0-9]+,-?[0-9]+,1600,900,0' "$XDG_CONFIG_HOME/mirewing/settings.ini" \
    || fail "window placement not saved: $(cat "$XDG_CONFIG_HOME/mirewing/settings.ini")"
pass "window placement saved at exit"
