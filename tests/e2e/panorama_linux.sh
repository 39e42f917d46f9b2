# The Linux program as the X11 screensaver host's display mode across two monitors of one X screen
# (the dummy X server's, with physical sizes of 480 x 270 mm, a quarter of a millimetre a pixel,
# and frames of 10 mm = 40 pixels between them) in panorama mode: the host starts one instance per
# monitor, each finds its window's monitor and draws its part of the same clock-locked moment, and
# the screenshot matches one wide still shot of the whole view around the seam (PSNR at least
# 40 dB). The clock stands still at one moment (MIREWING_UTC) for both. Then the same full screen
# from one process, and full screen across a landscape and a portrait monitor.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"
for tool in xscreensaver xscreensaver-command setpriv; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
export MESA_GL_VERSION_OVERRIDE=4.6
MOMENT=1800000300.5
LIGHT=(--clean --scale 0.25)

# The host starts no display modes as root: it runs as an ordinary user from a folder of its own.
SAVER_USER=$(ordinary_user mirewing-e2e)
shared_folder panorama
PIDS=()
finish() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    cleanup_display
    rm -rf "$SHARED"
}
trap finish EXIT
exec_as_user() {
    local env=(env -i PATH="$SHARED/bin:/usr/bin:/bin" HOME="$SHARED/home" DISPLAY="$DISPLAY"
        MESA_GL_VERSION_OVERRIDE=4.6 MIREWING_UTC="$MOMENT")
    if [ -n "$SAVER_USER" ]; then
        exec setpriv --reuid="$SAVER_USER" --regid="$SAVER_USER" --init-groups "${env[@]}" "$@"
    fi
    exec "${env[@]}" "$@"
}
as_user() { (exec_as_user "$@"); }

mkdir -p "$SHARED/bin" "$SHARED/home/.config/mirewing"
cp "$LINUX_BIN" "$SHARED/bin/mirewing"
printf 'monitors=panorama\r\nbezel=10\r\nquality=0\r\n' >"$SHARED/home/.config/mirewing/settings.ini"
cat >"$SHARED/home/.xscreensaver" <<EOF
timeout:	1:00:00
lock:		False
splash:		False
fade:		False
unfade:		False
dpmsEnabled:	False
mode:		one
selected:	0
programs:	\\
  GL: mirewing --root --nomusic ${LIGHT[*]}	\\n\\

EOF
[ -z "$SAVER_USER" ] || chown -R "$SAVER_USER:" "$SHARED/home"

start_monitor_rig 1920x1080+0+0:480x270 1920x1080+1920+0:480x270
(exec_as_user xscreensaver --no-splash --log "$SHARED/home/host.log" >/dev/null 2>&1) &
PIDS+=("$!")
up=""
for _ in $(seq 1 50); do
    as_user xscreensaver-command -time >/dev/null 2>&1 && { up=1; break; }
    sleep 0.2
done
[ -n "$up" ] || fail "the host did not start: $(tail -n 20 "$SHARED/home/host.log" 2>/dev/null)"
as_user xscreensaver-command -activate >/dev/null || fail "the host refused to activate"

# One instance per monitor, both showing a picture; then the standing frames settle.
modes=()
for _ in $(seq 1 240); do
    mapfile -t modes < <(pgrep -u "${SAVER_USER:-$(id -u)}" -x mirewing || true)
    screenshot "$E2E_WORK/host.png"
    left=$(convert "$E2E_WORK/host.png" -crop 1920x1080+0+0 -format '%[fx:int(255*mean)]' info:)
    right=$(convert "$E2E_WORK/host.png" -crop 1920x1080+1920+0 -format '%[fx:int(255*mean)]' info:)
    [ "${#modes[@]}" = 2 ] && [ "$left" -gt 30 ] && [ "$right" -gt 30 ] && break
    sleep 1
done
cp "$SHARED/home/host.log" "$E2E_WORK/host.log" 2>/dev/null || true
[ "${#modes[@]}" = 2 ] || fail "the host runs ${#modes[@]} instances, not one per monitor: $(tail -n 20 "$E2E_WORK/host.log")"
[ "$left" -gt 30 ] && [ "$right" -gt 30 ] || fail "the monitors do not both show the flight (means $left, $right)"
sleep 25
screenshot "$E2E_WORK/host.png"
pass "the host runs one instance per monitor, both drawing"

XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" run_limited 300 "$LINUX_BIN" --sync \
    --monitors panorama --bezel 10 --shot "$E2E_WORK/wide.bmp" --at "$MOMENT" --res 3880x1080 --quality 0 \
    "${LIGHT[@]}" >"$E2E_WORK/wide.out" 2>&1 || fail "wide still shot exit $?: $(cat "$E2E_WORK/wide.out")"
check_seams "$E2E_WORK/host.png" "$E2E_WORK/wide.bmp" 40 "left 1920x1080+0+0 0 0 r" "right 1920x1080+1920+0 1960 0 l"
pass "the two instances' parts match the wide picture of the same moment, with the frames left out"

as_user xscreensaver-command -deactivate >/dev/null || true
for pid in "${modes[@]}"; do wait_for_exit "$pid" 30 || fail "instance $pid did not end"; done

# The same panorama full screen from one process: one window over the X screen, both monitors.
(
    rc=0
    XDG_CONFIG_HOME="$SHARED/home/.config" XDG_CACHE_HOME="$E2E_WORK/cache" MIREWING_UTC="$MOMENT" \
        run_limited 300 "$LINUX_BIN" --sync --nomusic "${LIGHT[@]}" >"$E2E_WORK/full.out" 2>&1 || rc=$?
    echo $rc >"$E2E_WORK/full.rc"
) &
runner=$!
pixel=$(wait_for_picture "$E2E_WORK/full.png" 2880 300 240)
[ "$pixel" -gt 30 ] || fail "full screen: no picture on the right monitor (brightness $pixel): $(cat "$E2E_WORK/full.out")"
sleep 20
screenshot "$E2E_WORK/full.png"
xdotool key Escape
wait_for_exit $runner 30 || fail "full screen: Esc did not end it"
[ "$(cat "$E2E_WORK/full.rc")" = 0 ] || fail "full screen: exit code $(cat "$E2E_WORK/full.rc")"
check_seams "$E2E_WORK/full.png" "$E2E_WORK/wide.bmp" 40 "left 1920x1080+0+0 0 0 r" "right 1920x1080+1920+0 1960 0 l"
pass "full screen, one process draws both monitors' parts of the same picture"

# A portrait monitor beside a landscape one, tops level, full screen: 3000 x 1920 in all.
cleanup_display
start_monitor_rig 1920x1080+0+0:480x270 1080x1920+1920+0:270x480
printf 'monitors=panorama\r\nquality=0\r\n' >"$SHARED/home/.config/mirewing/settings.ini"
XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" run_limited 300 "$LINUX_BIN" --sync \
    --monitors panorama --shot "$E2E_WORK/wide-portrait.bmp" --at "$MOMENT" --res 3000x1920 --quality 0 \
    "${LIGHT[@]}" >"$E2E_WORK/wide-portrait.out" 2>&1 || fail "wide still shot exit $?: $(cat "$E2E_WORK/wide-portrait.out")"
(
    rc=0
    XDG_CONFIG_HOME="$SHARED/home/.config" XDG_CACHE_HOME="$E2E_WORK/cache" MIREWING_UTC="$MOMENT" \
        run_limited 300 "$LINUX_BIN" --sync --nomusic "${LIGHT[@]}" >"$E2E_WORK/portrait.out" 2>&1 || rc=$?
    echo $rc >"$E2E_WORK/portrait.rc"
) &
runner=$!
pixel=$(wait_for_picture "$E2E_WORK/portrait.png" 2400 300 240)
[ "$pixel" -gt 30 ] || fail "portrait: no picture (brightness $pixel): $(cat "$E2E_WORK/portrait.out")"
sleep 20
screenshot "$E2E_WORK/portrait.png"
xdotool key Escape
wait_for_exit $runner 30 || fail "portrait: Esc did not end it"
[ "$(cat "$E2E_WORK/portrait.rc")" = 0 ] || fail "portrait: exit code $(cat "$E2E_WORK/portrait.rc")"
check_seams "$E2E_WORK/portrait.png" "$E2E_WORK/wide-portrait.bmp" 40 "landscape 1920x1080+0+0 0 0 r" \
    "portrait 1080x1920+1920+0 1920 0 l"
pass "a landscape and a portrait monitor full screen match the wide picture"
