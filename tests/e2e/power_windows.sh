# Power and pacing of the Windows program under Wine: Wine reports the power source from the
# Linux power-supply files, here fake ones bound over the real folder in a private mount
# namespace, so that switching them during a run must switch the frame-rate cap (60 on mains, 30
# on battery) in stats.log; a low cap holds; a minimised window pauses the run, lets the sound
# device go after the pause's set time, and the run resumes where it stood when it is restored.
source "$(dirname "$0")/common.sh"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "SKIP: no MinGW-w64 compiler"
    exit 77
fi
wine_prepare_copy

fake_power_supply
x86_64-w64-mingw32-g++-posix -O2 -static -o "$E2E_WORK/window_state.exe" "$SOURCE_DIR/tests/fixtures/window_state.cpp" \
    || fail "could not build the window helper"
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
export HOME="$E2E_WORK/home"
rm -rf "$HOME"
mkdir -p "$HOME" "$WIN_APPDATA/Mirewing"
printf 'window=0,0,320,180,0\r\n' >"$WIN_APPDATA/Mirewing/settings.ini"
log="$WIN_BIN/stats.log"
FRAMES=(--windowed --quality 0 --scale 0.05 --stats)


# A low cap: never exceeded, and the header names power source and cap.
rm -f "$log"
wine_run 300 "$WIN_BIN/mirewing.exe" "${FRAMES[@]}" --nomusic --fps 5 --duration 12 >"$E2E_WORK/capped.out" 2>&1 \
    || fail "capped run exit $?"
grep -q $'^    Strom: Netzbetrieb, hoechstens 5 Bilder/s\r$' "$log" || fail "header without the power line: $(cat "$log")"
rates=$(grep -E '^t= +[0-9.]+s fps=' "$log" | sed -E 's/.*fps= *([0-9.]+).*/\1/' | tail -n +2)
[ -n "$rates" ] || fail "no frame-rate lines: $(cat "$log")"
for r in $rates; do (( $(echo "$r <= 5.25" | bc) )) || fail "cap 5: a line shows $r frames per second"; done
pass "cap 5 under Wine: $(echo $rates) frames per second"

# Switching during a run, then minimised with music on a device that writes into a file.
rm -f "$log"
file_backed_alsa "$E2E_WORK/played.raw"
(wine_run 600 "$WIN_BIN/mirewing.exe" "${FRAMES[@]}" --music >"$E2E_WORK/switch.out" 2>&1; echo $? >"$E2E_WORK/switch.rc") &
runner=$!
wait_for_log "$log" $'^    Strom: Netzbetrieb, hoechstens 60 Bilder/s\r$' 120 || fail "no mains line: $(cat "$log" 2>&1)"
wait_for_log "$log" 'fps=' 120 || fail "no frames"
grep -q $'^    Musik an\r$' "$log" || fail "no music: $(cat "$log")"
on_battery
wait_for_log "$log" $'^t= +[0-9.]+s Akkubetrieb, hoechstens 30 Bilder/s\r$' 10 || fail "battery not seen: $(cat "$log")"
on_mains
wait_for_log "$log" $'^t= +[0-9.]+s Netzbetrieb, hoechstens 60 Bilder/s\r$' 10 || fail "mains not seen again: $(cat "$log")"
pass "power switches during the run under Wine: 60 -> 30 on battery -> 60 on mains"

wine "$E2E_WORK/window_state.exe" minimise || fail "the main window was not found"
wait_for_log "$log" $'^t= +[0-9.]+s Fenster minimiert - Messung pausiert\r$' 10 || fail "no minimised line: $(cat "$log")"
minimised=$(date +%s.%N)
paused_at=$(grep 'Fenster minimiert' "$log" | sed -E 's/^t= +([0-9.]+)s.*/\1/')
wait_for_log "$log" $'^t= +[0-9.]+s Tonausgabe geschlossen\r$' 20 || fail "the sound device stayed open: $(cat "$log")"
closed_after=$(echo "$(date +%s.%N) - $minimised" | bc)
(( $(echo "$closed_after >= 9.5" | bc) )) || fail "the device was let go after $closed_after s, before the set time"
count=$(stats_lines "$log")
sleep 2
[ "$(stats_lines "$log")" = "$count" ] || fail "frames went on while minimised"
wine "$E2E_WORK/window_state.exe" restore || fail "the main window was not found again"
wait_for_log "$log" $'^t= +[0-9.]+s Fenster wieder sichtbar\r$' 10 || fail "no line on restoring: $(cat "$log")"
wait_for_log "$log" $'^t= +[0-9.]+s Tonausgabe wieder offen\r$' 10 || fail "the sound device was not opened again: $(cat "$log")"
resumed_at=$(grep 'wieder sichtbar' "$log" | sed -E 's/^t= +([0-9.]+)s.*/\1/')
[ "$resumed_at" = "$paused_at" ] || fail "the flight moved from t=$paused_at to t=$resumed_at while minimised"
# The first line after the pause may still carry the moment of the pause (its two seconds of
# frames were nearly full before it); the flight must go on from there, without a jump.
next=$resumed_at
for _ in $(seq 1 300); do
    next=$(stats_time "$log")
    (( $(echo "$next > $resumed_at" | bc) )) && break
    sleep 0.1
done
(( $(echo "$next > $resumed_at && $next < $resumed_at + 4" | bc) )) || fail "after the pause the flight went on at t=$next"
id=$(xdotool search --onlyvisible --name '^Quorvane – Mirewing$' | head -n 1)
xdotool key --window "$id" Escape
wait_for_exit $runner 60 || fail "Esc did not end the program"
[ "$(cat "$E2E_WORK/switch.rc")" = 0 ] || fail "exit code $(cat "$E2E_WORK/switch.rc")"
rm -f $(played_files "$E2E_WORK/played.raw")
pass "minimised under Wine: paused at t=$paused_at s, device let go after $closed_after s, resumed at t=$next s"
