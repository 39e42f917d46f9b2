# The first ordinary window on a small screen (1280 x 720, as on many laptops): on both builds it
# lies wholly on the screen, keeps the 16:9 shape, and shows the clock (top right) and the logo
# (bottom right) on the screen. A night flight keeps everything but the two overlays dark (the clock
# dimmed, as it is at night).
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$HOME"
mkdir -p "$HOME"
export MESA_GL_VERSION_OVERRIDE=4.6
SCREEN_W=1280 SCREEN_H=720

# The brightest pixel (0..1000) of a part of the screenshot.
brightest() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:int(1000*maxima)]' info:; }

# check_window NAME PID WINDOW
check_window() {
    local name=$1 pid=$2 wid=$3 x y w h geometry clock logo
    [ -n "$wid" ] || { kill "$pid" 2>/dev/null; fail "$name: no window"; }
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    geometry="${w}x${h}+${x}+${y}"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $SCREEN_W ] && [ $((y + h)) -le $SCREEN_H ] ||
        { kill "$pid"; fail "$name: the window $geometry does not lie on the ${SCREEN_W}x${SCREEN_H} screen"; }
    # 16:9 within a pixel of rounding.
    [ $(((w * 9 - h * 16) * (w * 9 - h * 16))) -le $((16 * 16)) ] || { kill "$pid"; fail "$name: $geometry is not 16:9"; }
    # The first frame waits for the shaders; a night sky is bright enough for the wait.
    wait_for_picture "$E2E_WORK/$name.png" $((x + w / 2)) $((y + h / 2)) 90 >/dev/null
    sleep 3
    screenshot "$E2E_WORK/$name.png"
    # The clock: three digit heights wide at the top right; the logo: 8.5 % of the height, bottom right.
    local q=$((h * 28 / 1000 < 14 ? 14 : h * 28 / 1000))
    clock=$(brightest "$E2E_WORK/$name.png" "$((3 * q + 4))x$((q + 4))+$((x + w - h * 2 / 100 - 3 * q - 2))+$((y + h * 2 / 100 - 2))")
    logo=$(brightest "$E2E_WORK/$name.png" "$((h * 85 / 1000 * 2))x$((h * 85 / 1000))+$((x + w - h * 3 / 100 - h * 85 / 1000 * 2))+$((y + h - h * 3 / 100 - h * 85 / 1000))")
    # The clock dims to about half at night; the night around it stays far darker.
    [ "$clock" -ge 450 ] || { kill "$pid"; fail "$name: no clock at the top right of $geometry (brightest $clock)"; }
    [ "$logo" -ge 700 ] || { kill "$pid"; fail "$name: no logo at the bottom right of $geometry (brightest $logo)"; }
    xdotool key --window "$wid" Escape 2>/dev/null
    wait_for_exit "$pid" 30 || { kill "$pid"; fail "$name: Esc did not end the program"; }
    pass "$name: window $geometry on the ${SCREEN_W}x${SCREEN_H} screen, clock ($clock) and logo ($logo) on it"
}

start_xvfb ${SCREEN_W}x${SCREEN_H}
"$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --seed 7 --time 23.5 --clock --nomusic >"$E2E_WORK/linux.out" 2>&1 &
pid=$!
check_window linux $pid "$(wait_for_window 'Quorvane' 30)"

if [ -f "$WINDOWS_BIN_DIR/mirewing.exe" ]; then
    wine_prepare_copy
    wine_setup
    trap 'wine_stop; cleanup_display' EXIT
    wine_run 300 "$WIN_BIN/mirewing.exe" --windowed "${SMALL_FRAMES[@]}" --seed 7 --time 23.5 --clock --nomusic >"$E2E_WORK/wine.out" 2>&1 &
    pid=$!
    check_window windows $pid "$(wait_for_window 'Mirewing' 120)"
else
    echo "skip: no Windows build"
fi
