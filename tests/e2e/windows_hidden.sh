# The Windows program under Wine without a visible window: a hidden run, the fatal path without
# OpenGL 4.6 (console line, message box, exit code 1), and stats.log next to the program.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT

start=$(date +%s.%N)
MESA_GL_VERSION_OVERRIDE=4.6 wine_run 120 "$WIN_BIN/mirewing.exe" --hidden --duration 3 "${SMALL_FRAMES[@]}" \
    >"$E2E_WORK/hidden.out" 2>&1 || fail "hidden run exit $?: $(cat "$E2E_WORK/hidden.out")"
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
(( $(echo "$elapsed >= 2.9" | bc) )) || fail "hidden run ended after $elapsed s, before 3 s of simulation"
[ -z "$(xdotool search --onlyvisible --name 'Mirewing' 2>/dev/null || true)" ] || fail "a hidden run left a window"
pass "hidden --duration 3 exits 0 after $elapsed s"

# Without the override llvmpipe offers no 4.6 core context. The message box waits for a click:
# read the console line, then confirm the box, which ends the process with exit code 1.
out="$E2E_WORK/fatal.out"
rm -f "$out"
(
    unset MESA_GL_VERSION_OVERRIDE
    rc=0
    wine_run 120 "$WIN_BIN/mirewing.exe" --hidden --duration 3 >"$out" 2>&1 || rc=$?
    echo $rc >"$E2E_WORK/fatal.rc"
) &
runner=$!
for _ in $(seq 1 600); do
    grep -q 'verf' "$out" 2>/dev/null && break
    sleep 0.1
done
line=$(head -n 1 "$out" | tr -d '\r')
[ "$line" = "Quorvane Mirewing: OpenGL 4.6 nicht verfügbar." ] || { wine_stop; fail "unexpected fatal text: '$line'"; }
pass "no OpenGL 4.6: the console line"
box=$(wait_for_window '^Quorvane Mirewing$' 120)
[ -n "$box" ] || { wine_stop; fail "no message box titled 'Quorvane Mirewing'"; }
screenshot "$E2E_WORK/fatal.png"
xdotool key --window "$box" Return 2>/dev/null
wait_for_exit $runner 30 || { wine_stop; fail "the message box did not end the program"; }
wait $runner || true
[ "$(cat "$E2E_WORK/fatal.rc")" = 1 ] || fail "without OpenGL 4.6 the exit code is $(cat "$E2E_WORK/fatal.rc"), not 1"
pass "no OpenGL 4.6: message box, then exit code 1"

# Automatic quality (as the display line expects) starts at "Mittel" here: a few small frames only.
MESA_GL_VERSION_OVERRIDE=4.6 wine_run 120 "$WIN_BIN/mirewing.exe" --hidden --duration 0.2 --scale 0.1 --stats \
    >"$E2E_WORK/stats.out" 2>&1 || fail "stats run exit $?"
log="$WIN_BIN/stats.log"
[ -f "$log" ] || fail "no stats.log next to the program"
[ ! -e "$WIN_APPDATA/Mirewing/stats.log" ] || fail "stats.log went to the settings folder although the program folder is writable"
grep -qE '^=== [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \| Rechner .+ \| CPU .+ \([0-9]+ Threads\)' "$log" \
    || fail "stats header missing: $(cat "$log")"
grep -q '^    GPU llvmpipe.* | OpenGL 4.6.* | Mirewing' "$log" || fail "GPU line missing"
grep -qE '^    Bildschirm [0-9]+x[0-9]+ @ [0-9]+ Hz \| Modus Interactive \| .* \| Build [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} \| Seed ' "$log" \
    || fail "display line missing: $(cat "$log")"
grep -qE '^    Start: Fenster [0-9.]+ s, Shader [0-9.]+ s \((uebersetzt|aus dem Zwischenspeicher)\), Welt [0-9.]+ s, Musik [0-9.]+ s' "$log" \
    || fail "start line missing: $(cat "$log")"
[ "$(grep -c $'\r$' "$log")" = "$(wc -l <"$log")" ] || fail "log lines must end in CR LF"
pass "stats.log next to the program with its header and start line"
