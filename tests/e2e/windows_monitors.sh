# The Windows screensaver on a desktop of three monitors (the dummy X server's, as Wine reports
# it: side by side at x = 0, 1920 and 3840, the middle one at 144 Hz). In the default monitor
# mode "/s" shows the flight on the primary monitor and black windows over the other two: a
# screenshot of the whole root window shows nothing of the desktop's own background, and a click
# on a black window ends the screensaver.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_monitor_rig 1920x1080+0+0 1920x1080@144+1920+0 1920x1080+3840+0
wine_setup
trap 'wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
# The desktop's background in a colour the flight never shows.
xsetroot -solid '#ff00ff'

# The cursor waits on the right monitor from the start: the click there is no movement.
xdotool mousemove 4800 540
(
    rc=0
    wine_run 300 "$WIN_BIN/mirewing.scr" /s "${SMALL_FRAMES[@]}" >"$E2E_WORK/saver.out" 2>&1 || rc=$?
    echo $rc >"$E2E_WORK/saver.rc"
) &
runner=$!
pixel=$(wait_for_picture "$E2E_WORK/root.png" 960 300 240)
[ "$pixel" -gt 30 ] || { describe_display "$E2E_WORK/saver.out"; fail "no picture on the primary monitor (brightness $pixel)"; }
sleep 2
screenshot "$E2E_WORK/root.png"
[ "$(identify -format '%wx%h' "$E2E_WORK/root.png")" = 5760x1080 ] || fail "root window $(identify "$E2E_WORK/root.png")"
background=$(convert "$E2E_WORK/root.png" -fill black +opaque '#ff00ff' -fill white -opaque '#ff00ff' -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$background" = 0 ] || fail "$background pixels of the desktop background are visible"
for x in 1920 3840; do
    brightest=$(convert "$E2E_WORK/root.png" -crop "1920x1080+$x+0" -format '%[fx:int(255*maxima)]' info:)
    [ "$brightest" = 0 ] || fail "the monitor at x = $x is not black (brightest value $brightest)"
done
primary=$(convert "$E2E_WORK/root.png" -crop 1920x1080+0+0 -format '%[fx:int(255*mean)]' info:)
[ "$primary" -gt 20 ] || fail "the primary monitor shows no flight (mean $primary)"
pass "/s on three monitors: the flight on the primary (mean $primary), the other two black, no desktop visible"

xdotool click 1
wait_for_exit $runner 30 || fail "a click on a black window did not end the screensaver"
wait $runner || true
[ "$(cat "$E2E_WORK/saver.rc")" = 0 ] || fail "exit code $(cat "$E2E_WORK/saver.rc") after the click"
pass "a click on a black window ends the screensaver with exit code 0"
