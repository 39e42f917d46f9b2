# The Windows program's visible window under Wine: it shows a picture, Esc ends it with exit
# code 0, and the windowed mode saves its placement and restores it at the next start.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
settings="$WIN_APPDATA/Mirewing/settings.ini"

# Runs --windowed in the background, checks the window and its picture, ends it with Esc.
windowed_run() {
    local name=$1 rc=0 runner id
    (
        rc=0
        wine_run 300 "$WIN_BIN/mirewing.exe" --windowed "${SMALL_FRAMES[@]}" >"$E2E_WORK/$name.out" 2>&1 || rc=$?
        echo $rc >"$E2E_WORK/$name.rc"
    ) &
    runner=$!
    id=$(wait_for_window '^Quorvane – Mirewing$' 120)
    [ -n "$id" ] || describe_display "$E2E_WORK/$name.out"
    [ -n "$id" ] || fail "$name: no window titled 'Quorvane – Mirewing' appeared"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    # The picture inside the window is not the black of the empty screen.
    local pixel
    pixel=$(wait_for_picture "$E2E_WORK/$name.png" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) 60)
    [ "$pixel" -gt 30 ] || fail "$name: the window shows no picture (brightness $pixel)"
    xdotool key --window "$id" Escape 2>/dev/null
    wait_for_exit $runner 30 || fail "$name: Esc did not end the program"
    wait $runner || true
    [ "$(cat "$E2E_WORK/$name.rc")" = 0 ] || fail "$name: exit code $(cat "$E2E_WORK/$name.rc") after Esc"
    WINDOW_GEOMETRY="$X $Y $WIDTH $HEIGHT"
}

windowed_run first
read -r x y w h <<<"$WINDOW_GEOMETRY"
[ "$w" = 1600 ] && [ "$h" = 900 ] || fail "client area is ${w}x${h}, not 1600x900"
pass "--windowed shows a 1600x900 picture, Esc ends it with exit 0"
grep -qE $'^window=-?[0-9]+,-?[0-9]+,[0-9]+,[0-9]+,0\r$' "$settings" || fail "placement not saved: $(cat "$settings")"
pass "placement saved: $(grep '^window=' "$settings" | tr -d '\r')"

# A placement on the screen is restored and saved back unchanged when the window is not moved.
printf 'quality=auto\r\nwindow=120,90,1200,700,0\r\nstats=1\r\n' >"$settings"
windowed_run second
read -r x y w h <<<"$WINDOW_GEOMETRY"
[ "$w" -lt 1200 ] && [ "$w" -gt 1100 ] && [ "$x" -ge 120 ] && [ "$x" -lt 140 ] && [ "$y" -ge 90 ] && [ "$y" -lt 140 ] \
    || fail "saved placement not restored: client area ${w}x${h} at $x,$y"
grep -q $'^window=120,90,1200,700,0\r$' "$settings" || fail "restored placement saved back as $(grep '^window=' "$settings")"
grep -q $'^stats=1\r$' "$settings" || fail "the window placement lost the other settings"
pass "placement 1200x700 at 120,90 restored (client ${w}x${h} at $x,$y) and saved back"
[ -z "$(ls "$WIN_APPDATA/Mirewing" | grep 'tmp' || true)" ] || fail "temporary files left: $(ls "$WIN_APPDATA/Mirewing")"

# A read-only settings.ini is the user's decision: the placement is not written into it.
printf 'quality=auto\r\nwindow=120,90,1200,700,0\r\n' >"$settings"
chmod a-w "$settings"
cp "$settings" "$E2E_WORK/readonly.expected"
windowed_run readonly
chmod u+w "$settings"
cmp -s "$settings" "$E2E_WORK/readonly.expected" || fail "the read-only settings.ini changed: $(cat "$settings")"
[ -z "$(ls "$WIN_APPDATA/Mirewing" | grep 'tmp' || true)" ] || fail "temporary files left: $(ls "$WIN_APPDATA/Mirewing")"
pass "a read-only settings.ini stays as it is and no temporary file is left"
