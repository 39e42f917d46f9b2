# The Windows screensaver as one picture across the monitors (monitors=panorama) on the dummy X
# server's desktops, as Wine reports them: each monitor's part of the screenshot matches one wide
# still shot of the same moment and the same combined view, as a whole and in bands along every
# seam (PSNR at least 40 dB). First three monitors with a portrait one between two landscape ones,
# then two with a frame gap of 40 pixels between them. The clock stands still at
# one moment (MIREWING_UTC), so that the running screensaver and the still shot show the same.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
trap 'wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
export MIREWING_UTC=1800000300.5
mkdir -p "$WIN_APPDATA/Mirewing"
printf 'monitors=panorama\r\nsync=1\r\nquality=0\r\n' >"$WIN_APPDATA/Mirewing/settings.ini"
wout=$(winepath -w "$E2E_WORK" 2>/dev/null || true)
LIGHT=(--clean --scale 0.25)

# panorama NAME WIDE_SIZE ARGS...: the screensaver on the present desktop until its picture has
# settled, its screenshot NAME.png, then the wide still shot NAME-wide.bmp of the same moment.
panorama() {
    local name=$1 size=$2 rc=0
    shift 2
    wine_setup
    wout=$(winepath -w "$E2E_WORK")
    (
        rc=0
        wine_run 300 "$WIN_BIN/mirewing.scr" /s "${LIGHT[@]}" "$@" >"$E2E_WORK/$name.out" 2>&1 || rc=$?
        echo $rc >"$E2E_WORK/$name.rc"
    ) &
    local runner=$!
    local pixel
    pixel=$(wait_for_picture "$E2E_WORK/$name.png" 960 300 240)
    [ "$pixel" -gt 30 ] || { describe_display "$E2E_WORK/$name.out"; fail "$name: no picture (brightness $pixel)"; }
    # The frames of a standing clock settle once the heightmap and the forest are complete.
    sleep 20
    screenshot "$E2E_WORK/$name.png"
    xdotool key space
    wait_for_exit $runner 30 || fail "$name: a key did not end the screensaver"
    [ "$(cat "$E2E_WORK/$name.rc")" = 0 ] || fail "$name: exit code $(cat "$E2E_WORK/$name.rc")"
    wine_run 300 "$WIN_BIN/mirewing.exe" --sync --monitors panorama --shot "$wout\\$name-wide.bmp" --at "$MIREWING_UTC" \
        --res "$size" --quality 0 "${LIGHT[@]}" "$@" >"$E2E_WORK/$name-wide.out" 2>&1 || rc=$?
    [ "$rc" = 0 ] && [ -f "$E2E_WORK/$name-wide.bmp" ] || fail "$name: wide still shot exit $rc: $(cat "$E2E_WORK/$name-wide.out")"
    wine_stop
}

# Three monitors, the middle one portrait, tops level: the whole picture is 4920 x 1920 and every
# monitor's part lies where it lies on the desktop. (The primary stays at the X screen's origin:
# Wine 8 moves the primary monitor to 0, 0 but leaves the others where X has them, which would
# give the program a desktop of overlapping monitors.)
start_monitor_rig 1920x1080+0+0 1080x1920+1920+0 1920x1080+3000+0
xdotool mousemove 100 100
panorama portrait 4920x1920
check_seams "$E2E_WORK/portrait.png" "$E2E_WORK/portrait-wide.bmp" 40 \
    "left 1920x1080+0+0 0 0 r" "portrait 1080x1920+1920+0 1920 0 lr" "right 1920x1080+3000+0 3000 0 l"
pass "panorama across a landscape, a portrait and a landscape monitor matches the wide picture"
cleanup_display

# Two monitors with frames of 10.58 mm between them, 40 pixels at Wine's 96 per inch: the right
# monitor's part starts 40 pixels right of where the left one's ends. (40 pixels keep the parts'
# internal pixels, an eighth of the output's here, on the wide picture's grid of them.)
start_monitor_rig 1920x1080+0+0 1920x1080+1920+0
xdotool mousemove 100 100
panorama bezel 3880x1080 --bezel 10.5833333
check_seams "$E2E_WORK/bezel.png" "$E2E_WORK/bezel-wide.bmp" 40 \
    "left 1920x1080+0+0 0 0 r" "right 1920x1080+1920+0 1960 0 l"
pass "panorama across two monitors with a frame gap matches the wide picture with the gap left out"
