# The flight locked to the clock ("--sync"), on both builds: still shots of one moment taken by
# runs started 5 s apart are the same bytes (and the two builds' agree), two running instances
# started 5 s apart name the same places at the same times in stats.log, and a start in the
# middle of a flight joins it within 2 s.
source "$(dirname "$0")/common.sh"
export MESA_GL_VERSION_OVERRIDE=4.6
SHOT=(--sync --res 320x180 --quality 0 --seed 7)
RUN=(--sync --hidden --stats --nomusic --quality 0 --scale 0.1 --seed 7)
PERIOD=1200

# same_marks LOG_A LOG_B: the clock's marks both logs have must name the same places; prints
# how many there were.
same_marks() {
    local a="$E2E_WORK/marks-a" b="$E2E_WORK/marks-b"
    grep -oE 'Gleichtakt [0-9:]{8} UTC: Ort [0-9A-Z-]{23}' "$1" | sort >"$a" || true
    grep -oE 'Gleichtakt [0-9:]{8} UTC: Ort [0-9A-Z-]{23}' "$2" | sort >"$b" || true
    local common
    common=$(join <(cut -d' ' -f2 "$a") <(cut -d' ' -f2 "$b") | wc -l)
    local differ
    differ=$(join -j1 <(awk '{print $2, $5}' "$a") <(awk '{print $2, $5}' "$b") | awk '$2 != $3' | head -n 3)
    [ -z "$differ" ] || fail "the same moments name other places: $differ"
    echo "$common"
}

# join_seconds LOG: the seconds the join took, from its line.
join_seconds() { sed -nE 's/.*Gleichtakt: Startwert .* Schritte in ([0-9.]+) s.*/\1/p' "$1" | head -n 1; }

# An offset for MIREWING_UTC that puts the clock SECONDS into the present flight.
offset_into_period() { local now; now=$(date +%s); echo $(($2 - now % PERIOD + ${1:-0})); }

# --- Linux -----------------------------------------------------------------------------------------
linux() { XDG_CACHE_HOME="$E2E_WORK/cache-$1" XDG_CONFIG_HOME="$E2E_WORK/config-$1" DISPLAY= run_limited 300 "$LINUX_BIN" "${@:2}"; }
out="$E2E_WORK/linux"
rm -rf "$out" "$E2E_WORK"/config-*
mkdir -p "$out"

# One moment 40 s ahead, shot by two runs 5 s apart.
U=$(($(date +%s) + 40)).25
linux a --shot "$out/a.bmp" --at "$U" "${SHOT[@]}" >"$out/a.txt" || fail "Linux shot exit $?"
sleep 5
linux b --shot "$out/b.bmp" --at "$U" "${SHOT[@]}" >"$out/b.txt" || fail "Linux shot exit $?"
cmp -s "$out/a.bmp" "$out/b.bmp" || fail "two Linux shots of $U differ"
cmp -s "$out/a.txt" "$out/b.txt" || fail "their lines differ: $(cat "$out/a.txt" "$out/b.txt")"
grep -qE '^ *[0-9]+\.[0-9]s  [0-9A-Z]{5}(-[0-9A-Z]{5}){3} ' "$out/a.txt" || fail "shot line: $(cat "$out/a.txt")"
pass "Linux: two shots of the moment $U taken 5 s apart are the same bytes ($(cut -c1-32 "$out/a.txt"))"

# Two running instances, the second started 5 s after the first.
linux 1 "${RUN[@]}" --duration 30 >"$out/run1.txt" 2>&1 &
first=$!
sleep 5
linux 2 "${RUN[@]}" --duration 30 >"$out/run2.txt" 2>&1 || fail "second instance exit $?"
wait "$first" || fail "first instance exit $?"
n=$(same_marks "$E2E_WORK/config-1/mirewing/stats.log" "$E2E_WORK/config-2/mirewing/stats.log")
[ "$n" -ge 2 ] || fail "too few common marks ($n): $(grep Gleichtakt "$E2E_WORK"/config-*/mirewing/stats.log)"
pass "Linux: two instances started 5 s apart name the same places at $n common moments"

# Starts halfway through a flight and 10 s before its end join within 2 s.
for into in 600 1190; do
    rm -rf "$E2E_WORK/config-mid"
    MIREWING_UTC=+$(offset_into_period 0 $into) linux mid "${RUN[@]}" --duration 1 >/dev/null 2>&1 || fail "exit $?"
    took=$(join_seconds "$E2E_WORK/config-mid/mirewing/stats.log")
    [ -n "$took" ] || fail "no join line: $(cat "$E2E_WORK/config-mid/mirewing/stats.log")"
    (( $(echo "$took <= 2.0" | bc) )) || fail "joining at $into s took $took s"
    pass "Linux: joined a flight $into s in after $took s ($(grep -oE 'eingeholt: [0-9]+ Schritte' "$E2E_WORK/config-mid/mirewing/stats.log"))"
done

# --- Windows under Wine ----------------------------------------------------------------------------
wine_prepare_copy
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT
wout="$E2E_WORK/wine"
rm -rf "$wout"
mkdir -p "$wout"
ww=$(winepath -w "$wout")
wine_shot() {  # wine_shot NAME: the shot of U into NAME.bmp and NAME.txt
    local rc=0
    wine_run 300 "$WIN_BIN/mirewing.exe" --shot "$ww\\$1.bmp" --at "$U" "${SHOT[@]}" >"$wout/$1.raw" 2>&1 || rc=$?
    tr -d '\r' <"$wout/$1.raw" >"$wout/$1.txt"
    [ "$rc" = 0 ] || fail "Wine shot exit $rc: $(cat "$wout/$1.txt")"
}
U=$(($(date +%s) + 40)).5
wine_shot a
sleep 5
wine_shot b
cmp -s "$wout/a.bmp" "$wout/b.bmp" || fail "two Wine shots of $U differ"
linux c --shot "$out/c.bmp" --at "$U" "${SHOT[@]}" >"$out/c.txt" || fail "Linux shot exit $?"
cmp -s "$out/c.txt" "$wout/a.txt" || fail "the builds' lines differ: $(cat "$out/c.txt" "$wout/a.txt")"
psnr=$(compare -metric PSNR "$out/c.bmp" "$wout/a.bmp" null: 2>&1 || true)
[ "$psnr" = inf ] || (( $(echo "$psnr >= 40" | bc) )) || fail "PSNR $psnr dB between the builds"
pass "Wine: two shots of $U taken 5 s apart are the same bytes; the Linux shot matches (PSNR $psnr dB)"

# Two running instances, each from its own folder (stats.log lies beside the program).
bin2="$E2E_WORK/bin2"
rm -rf "$bin2"
mkdir -p "$bin2"
cp "$WIN_BIN/mirewing.exe" "$bin2/"
rm -f "$WIN_BIN/stats.log"
wine_run 120 "$WIN_BIN/mirewing.exe" "${RUN[@]}" --duration 40 >"$wout/run1.txt" 2>&1 &
first=$!
sleep 5
wine_run 120 "$bin2/mirewing.exe" "${RUN[@]}" --duration 40 >"$wout/run2.txt" 2>&1 || fail "second Wine instance exit $?"
wait "$first" || fail "first Wine instance exit $?"
n=$(same_marks "$WIN_BIN/stats.log" "$bin2/stats.log")
[ "$n" -ge 2 ] || fail "too few common marks under Wine ($n): $(grep -h Gleichtakt "$WIN_BIN/stats.log" "$bin2/stats.log")"
pass "Wine: two instances started 5 s apart name the same places at $n common moments"

rm -f "$WIN_BIN/stats.log"
MIREWING_UTC=+$(offset_into_period 0 600) wine_run 120 "$WIN_BIN/mirewing.exe" "${RUN[@]}" --duration 1 >/dev/null 2>&1 \
    || fail "Wine exit $?"
took=$(join_seconds "$WIN_BIN/stats.log")
[ -n "$took" ] || fail "no join line under Wine: $(cat "$WIN_BIN/stats.log")"
(( $(echo "$took <= 2.0" | bc) )) || fail "joining halfway took $took s under Wine"
pass "Wine: joined a flight halfway through after $took s"
