# Power and pacing of the Linux program under Xvfb (which does not pace buffer swaps): the
# frame-rate cap holds; the power source comes from the power-supply files, here fake ones bound
# over the real folder in a private mount namespace, and switching them during a run switches the
# cap (30 on battery); a screen the server blanks and a minimised window pause the run, the sound
# device is let go after the pause's set time and opened again, and the run resumes where it stood;
# with a low cap the program uses less processor time than without.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

fake_power_supply
# A wireless mouse's battery that discharges says nothing about the machine's power.
mkdir -p "$POWER_SUPPLY/hidpp_battery_0"
echo Battery >"$POWER_SUPPLY/hidpp_battery_0/type"
echo Device >"$POWER_SUPPLY/hidpp_battery_0/scope"
echo Discharging >"$POWER_SUPPLY/hidpp_battery_0/status"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/mirewing"
export MESA_GL_VERSION_OVERRIDE=4.6
log="$XDG_CONFIG_HOME/mirewing/stats.log"
# A small window: frames cost little, so that the machine renders faster than the lowest caps.
printf 'window=0,0,320,180,0\r\n' >"$XDG_CONFIG_HOME/mirewing/settings.ini"
FRAMES=(--windowed --quality 0 --scale 0.05 --stats)
start_xvfb

# 2. Switching the power source during a run: the default cap of 60 drops to 30 on battery and
# comes back on mains, each with its line.
rm -f "$log"
"$LINUX_BIN" "${FRAMES[@]}" --nomusic >"$E2E_WORK/switch.out" 2>&1 &
pid=$!
wait_for_log "$log" $'^    Strom: Netzbetrieb, hoechstens 60 Bilder/s\r$' 60 || { kill $pid; fail "no mains line: $(cat "$log")"; }
wait_for_log "$log" 'fps=' 60 || { kill $pid; fail "no frames"; }
on_battery
wait_for_log "$log" $'^t= +[0-9.]+s Akkubetrieb, hoechstens 30 Bilder/s\r$' 10 || { kill $pid; fail "battery not seen: $(cat "$log")"; }
on_mains
wait_for_log "$log" $'^t= +[0-9.]+s Netzbetrieb, hoechstens 60 Bilder/s\r$' 10 || { kill $pid; fail "mains not seen again: $(cat "$log")"; }
pass "power switches during the run: 60 -> 30 on battery -> 60 on mains"

# 3. Minimised: the run pauses and resumes where it stood.
wid=$(wait_for_window 'Quorvane' 10)
# Without a window manager nothing iconifies; a manager unmaps the window as this does.
xdotool windowunmap "$wid"
wait_for_log "$log" $'^t= +[0-9.]+s Fenster minimiert - Messung pausiert\r$' 10 || { kill $pid; fail "no minimised line: $(cat "$log")"; }
paused_at=$(stats_time "$log")
sleep 4
[ "$(stats_time "$log")" = "$paused_at" ] || { kill $pid; fail "the flight went on while minimised"; }
xdotool windowmap "$wid"
wait_for_log "$log" $'^t= +[0-9.]+s Fenster wieder sichtbar\r$' 10 || { kill $pid; fail "no line on showing the window again"; }
kill $pid
wait $pid 2>/dev/null || true
pass "minimised: paused at t=$paused_at s and shown again"

# 4. A screen the server blanks, with music: the run pauses, the sound device is let go after the
# pause's set time (10 s), and both come back when the screen does; the flight resumes where it
# stood.
rm -f "$log"
file_backed_alsa "$E2E_WORK/played.raw"
"$LINUX_BIN" "${FRAMES[@]}" --music >"$E2E_WORK/blank.out" 2>&1 &
pid=$!
wait_for_log "$log" 'fps=' 60 || { kill $pid; fail "no frames"; }
for _ in $(seq 1 300); do [ "$(stats_lines "$log")" -ge 2 ] && break; sleep 0.1; done
xset s activate
wait_for_log "$log" $'^t= +[0-9.]+s Bildschirm aus oder Fenster verdeckt - Messung pausiert\r$' 10 \
    || { kill $pid; fail "no pause while the screen is blanked: $(cat "$log")"; }
blanked=$(date +%s.%N)
paused_at=$(grep 'Messung pausiert' "$log" | sed -E 's/^t= +([0-9.]+)s.*/\1/')
wait_for_log "$log" $'^t= +[0-9.]+s Tonausgabe geschlossen\r$' 20 || { kill $pid; fail "the sound device stayed open: $(cat "$log")"; }
closed_after=$(echo "$(date +%s.%N) - $blanked" | bc)
(( $(echo "$closed_after >= 9.5" | bc) )) || { kill $pid; fail "the device was let go after $closed_after s, before the set time"; }
frames_while_blank=$(stats_lines "$log")
sleep 2
[ "$(stats_lines "$log")" = "$frames_while_blank" ] || { kill $pid; fail "frames went on while blanked"; }
xset s reset
wait_for_log "$log" $'^t= +[0-9.]+s Fenster wieder sichtbar\r$' 10 || { kill $pid; fail "no line when the screen came back"; }
wait_for_log "$log" $'^t= +[0-9.]+s Tonausgabe wieder offen\r$' 10 || { kill $pid; fail "the sound device was not opened again"; }
resumed_at=$(grep 'wieder sichtbar' "$log" | sed -E 's/^t= +([0-9.]+)s.*/\1/')
[ "$resumed_at" = "$paused_at" ] || { kill $pid; fail "the flight moved from t=$paused_at to t=$resumed_at while blanked"; }
# The first line after the pause may still carry the moment of the pause (its two seconds of
# frames were nearly full before it); the flight must go on from there, without a jump.
next=$resumed_at
for _ in $(seq 1 300); do
    next=$(stats_time "$log")
    (( $(echo "$next > $resumed_at" | bc) )) && break
    sleep 0.1
done
(( $(echo "$next > $resumed_at && $next < $resumed_at + 4" | bc) )) || { kill $pid; fail "after the pause the flight went on at t=$next"; }
kill $pid
wait $pid 2>/dev/null || true
rm -f $(played_files "$E2E_WORK/played.raw")
pass "blanked screen: paused at t=$paused_at s, device let go after $closed_after s, resumed at t=$next s"

# 5. The cap holds, and saves processor time: the same windowed run with the display's rate (60,
# which this machine does not reach) and with a cap of 5. Every two-second line after the first
# (which holds the start) stays within 5 % of the cap; below it only where the machine, as the
# uncapped run shows, renders at least half again as fast as the cap (a busy machine may not).
# Processor seconds per second of wall-clock time of a run (the flight slows where frames are
# slower than 20 per second, so its seconds are no measure).
cpu_of() {
    python3 -c 'import resource, subprocess, sys, time
t = time.monotonic()
subprocess.run(sys.argv[1:], check=True, timeout=300)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{(r.ru_utime + r.ru_stime) / (time.monotonic() - t):.2f}")' "$@"
}
rates() { grep -E '^t= +[0-9.]+s fps=' "$log" | sed -E 's/.*fps= *([0-9.]+).*/\1/' | tail -n +2; }
median() { tr ' ' '\n' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
rm -f "$log"
free=$(cpu_of "$LINUX_BIN" "${FRAMES[@]}" --nomusic --fps 0 --duration 15) || fail "uncapped run"
free_rates=$(rates)
rm -f "$log"
capped=$(cpu_of "$LINUX_BIN" "${FRAMES[@]}" --nomusic --fps 5 --duration 15) || fail "capped run"
grep -q $'^    Strom: Netzbetrieb, hoechstens 5 Bilder/s\r$' "$log" || fail "header without the power line: $(cat "$log")"
capped_rates=$(rates)
free_median=$(echo $free_rates | median)
echo "processor seconds per second: without cap $free at $(echo $free_rates) frames per second;" \
    "cap 5: $capped at $(echo $capped_rates)"
[ "$(echo "$capped_rates" | wc -w)" -ge 4 ] || fail "too few frame-rate lines: $(cat "$log")"
for r in $capped_rates; do
    (( $(echo "$r <= 5.25" | bc) )) || fail "cap 5: a line shows $r frames per second"
done
if (( $(echo "$free_median >= 7.5" | bc) )); then
    for r in $capped_rates; do
        (( $(echo "$r >= 4.75" | bc) )) || fail "cap 5: a line shows $r frames per second ($(echo $capped_rates))"
    done
    (( $(echo "$capped < 0.8 * $free" | bc) )) || fail "the cap saves no processor time ($capped against $free)"
    pass "cap 5 holds ($(echo $capped_rates)) and uses $capped processor seconds per second against $free without it"
else
    pass "cap 5 is never exceeded ($(echo $capped_rates)); this machine renders only $free_median frames per second now, too few to show it held"
fi
