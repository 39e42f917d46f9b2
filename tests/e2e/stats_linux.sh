# stats.log of the Linux program without a display: a log above 2 MB starts afresh, a smaller one
# is appended to; every 2 s a periodic line with frame rate, worst frame, CPU and GPU time,
# quality, patches, height band, height and sun, followed by the GPU time per section, and the
# music's state and load while the music plays.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
export MESA_GL_VERSION_OVERRIDE=4.6
unset DISPLAY
rm -rf "$XDG_CONFIG_HOME" "$HOME"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/mirewing"
log="$XDG_CONFIG_HOME/mirewing/stats.log"
LINE_RE='^t= *[0-9]+\.[0-9]s fps= *[0-9]+\.[0-9] worst= *[0-9]+\.[0-9]ms cpu= *[0-9]+\.[0-9]{2}ms gpu= *[0-9]+\.[0-9]{2}ms q=Minimal patches= *[0-9]+ hoehe=(tief  |mittel|hoch  ) y= *-?[0-9]+\.[0-9] sonne= *-?[0-9]+'
SECTIONS_RE='^    GPU je Abschnitt \(ms\):( [A-Za-z+ ]+=[0-9]+\.[0-9]{2}){9}'$'\r$'

old_log() {  # old_log BYTES: a log of that size whose first line says it is old
    { printf 'alter Inhalt\r\n'; head -c $(($1 - 14)) /dev/zero | tr '\0' 'x'; } >"$log"
}

# --duration counts flight time, which moves at most as fast as the clock (a slow frame moves it
# 0.05 s), while a periodic line comes after 2 s of frame time: a run of N flight seconds holds at
# least N/2 lines however fast the frames are.
#
# 2,500,000 bytes: deleted, the new log starts with the header.
old_log 2500000
run_limited 600 "$LINUX_BIN" --hidden --stats --nomusic "${SMALL_FRAMES[@]}" --duration 5 || fail "stats run exit $?"
[ "$(head -c 2 "$log" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "the new log does not start with the header's empty line"
grep -q 'alter Inhalt' "$log" && fail "a log of 2,500,000 bytes was appended to"
sed -n 2p "$log" | grep -q '^=== ' || fail "second line: $(sed -n 2p "$log")"
pass "a log of 2,500,000 bytes is deleted and begins anew with the header"

lines=$(grep -Ec "$LINE_RE"$'\r$' "$log" || true)
[ "$lines" -ge 2 ] || fail "$lines periodic lines: $(cat "$log")"
grep -q 'music=' "$log" && fail "music fields without music"
grep -Eq "$SECTIONS_RE" "$log" || fail "no GPU section line: $(cat "$log")"
# Lines of the same run count time forward.
times=$(grep -E "$LINE_RE" "$log" | sed -E 's/^t= *([0-9.]+)s.*/\1/')
[ "$(echo "$times" | sort -n)" = "$times" ] || fail "periodic lines out of order: $times"
pass "$lines periodic lines and the GPU time per section"

# 1,900,000 bytes: appended to.
old_log 1900000
run_limited 300 "$LINUX_BIN" --hidden --stats --nomusic "${SMALL_FRAMES[@]}" --duration 0.1 || fail "second stats run exit $?"
[ "$(head -n 1 "$log")" = $'alter Inhalt\r' ] || fail "a log of 1,900,000 bytes was not kept"
[ "$(stat -c %s "$log")" -gt 1900000 ] || fail "nothing was appended"
tail -c +1900001 "$log" | grep -q '^=== ' || fail "no header behind the old content"
pass "a log of 1,900,000 bytes is appended to"

# While the music plays (an ALSA device that writes into a file): its state and load.
rm -f "$log"
file_backed_alsa "$E2E_WORK/played.raw"
run_limited 600 "$LINUX_BIN" --hidden --stats --music "${SMALL_FRAMES[@]}" --duration 3 || fail "music run exit $?"
grep -q '^    Musik an' "$log" || fail "the header does not say the music plays: $(cat "$log")"
grep -Eq "$LINE_RE"' music=(Valley|Climb|Ridge|Dive|Mid) mcpu= *[0-9]+\.[0-9]%'$'\r$' "$log" \
    || fail "no periodic line with the music fields: $(grep '^t=' "$log")"
pass "with music the periodic lines carry its state and load"
