# Both builds keep the autopilot at the start: with the same seed and hour the camera holds its
# starting height of 20 m over the first seconds in the Linux window and in the Windows window
# under Wine. Wine reports the cursor's screen position as the motion of its first raw mouse
# packet, which used to hand the flight to the mouse (and pitch it up) a moment after the start.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$HOME"
mkdir -p "$HOME"
export MESA_GL_VERSION_OVERRIDE=4.6
RUN=(--windowed "${SMALL_FRAMES[@]}" --seed 7 --time 12 --nomusic --stats --duration 6)

# check_heights NAME LOG: every periodic line of the first 6 s has the camera at 19 to 21 m.
check_heights() {
    local name=$1 log=$2 heights
    heights=$(grep -o ' y= *[0-9.-]*' "$log" | awk '{ print $NF }' | tr '\n' ' ')
    [ -n "$heights" ] || fail "$name: no periodic lines in $log"
    for y in $heights; do
        (( $(echo "$y >= 19 && $y <= 21" | bc) )) || fail "$name: the camera left its starting height: $heights"
    done
    pass "$name: the camera holds 20 m over the first 6 s ($heights)"
}

start_xvfb 1280x720
run_limited 120 "$LINUX_BIN" "${RUN[@]}" >"$E2E_WORK/linux.out" 2>&1 || fail "linux: exit $?"
check_heights linux "$XDG_CONFIG_HOME/mirewing/stats.log"

if [ -f "$WINDOWS_BIN_DIR/mirewing.exe" ]; then
    wine_prepare_copy
    wine_setup
    trap 'wine_stop; cleanup_display' EXIT
    wine_run 300 "$WIN_BIN/mirewing.exe" "${RUN[@]}" >"$E2E_WORK/wine.out" 2>&1 || fail "windows: exit $?"
    check_heights windows "$WIN_BIN/stats.log"
else
    echo "skip: no Windows build"
fi
