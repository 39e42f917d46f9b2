# The Linux program in a Wayland session, under a headless compositor that the script starts and
# ends (sway with its headless back end and software renderer; screenshots with grim, keys with
# wtype's virtual keyboard, the mouse with a virtual pointer of tests/fixtures, the clipboard with
# wl-copy and wl-paste):
#   the window draws, follows a resize, pastes and copies location codes, pauses while it is not
#   shown, takes L, U and M, and ends on Esc and on the window's close; full screen on a doubled
#   output scale draws at the output's own pixels; the right and the middle button end the
#   program, and full screen locks the pointer; the wallpaper draws one picture on both of two
#   outputs, takes no keys or clicks, pauses when full-screen windows cover both, follows outputs that come
#   and go, and ends on SIGTERM;
#   a compositor without the layer shell (weston) and a session without Wayland refuse the
#   wallpaper with their message and exit 1; the program names no Wayland library among those it
#   links, and with the Wayland libraries hidden it still opens its X11 window.
source "$(dirname "$0")/common.sh"
# A command that fails where no check expects it ends the script; say where.
trap 'echo "FAIL: unexpected end at line $LINENO: $BASH_COMMAND" >&2' ERR
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"
grep -qa zwlr_layer_shell_v1 "$LINUX_BIN" || { echo "SKIP: built without the Wayland back end"; exit 77; }
for tool in sway swaymsg grim wtype wl-copy wl-paste weston weston-simple-egl setpriv readelf xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$HOME"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/mirewing"
export MESA_GL_VERSION_OVERRIDE=4.6
log="$XDG_CONFIG_HOME/mirewing/stats.log"
unset DISPLAY

# The compositor refuses to run as root, so it runs as an ordinary user, in a folder of its own
# that both can reach; the program and the tools stay root and talk to its socket. A user of its
# own: the screensaver test counts what its user leaves running.
COMPOSITOR_USER=$(ordinary_user mirewing-compositor)
shared_folder wayland
RUNTIME="$SHARED/runtime"
COMPOSITOR_PID=""
KEYBOARD_PID=""
PIDS=()
stop_compositor() {
    [ -z "$KEYBOARD_PID" ] || kill "$KEYBOARD_PID" 2>/dev/null || true
    if [ -n "$COMPOSITOR_PID" ]; then
        kill "$COMPOSITOR_PID" 2>/dev/null || true
        wait_for_exit "$COMPOSITOR_PID" 10 || kill -9 "$COMPOSITOR_PID" 2>/dev/null || true
    fi
    KEYBOARD_PID="" COMPOSITOR_PID=""
}
finish() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_compositor
    cleanup_display
    rm -rf "$SHARED"
}
trap finish EXIT

# start_sway OUTPUTS SCALE: a headless sway with OUTPUTS outputs (640x360 at SCALE, then 480x360)
# and a virtual keyboard that stays for the whole session, so that the seat has a keyboard before
# the program starts; each wtype below then only types.
start_sway() {
    rm -rf "$RUNTIME"
    mkdir -m 700 "$RUNTIME"
    [ -z "$COMPOSITOR_USER" ] || chown "$COMPOSITOR_USER:" "$RUNTIME"
    cat >"$SHARED/sway.config" <<EOF
output HEADLESS-1 resolution 640x360 scale $2
output HEADLESS-2 resolution 480x360
default_border none
focus_follows_mouse no
# This sway grants no pointer lock without a seat section.
seat * pointer_constraint enable
EOF
    chmod 644 "$SHARED/sway.config"
    local run=(env -i PATH=/usr/bin:/bin HOME="$SHARED" XDG_RUNTIME_DIR="$RUNTIME" WLR_BACKENDS=headless
               WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="$1"
               timeout --kill-after=5 500 sway -c "$SHARED/sway.config")
    if [ -n "$COMPOSITOR_USER" ]; then
        setpriv --reuid="$COMPOSITOR_USER" --regid="$COMPOSITOR_USER" --init-groups "${run[@]}" >"$E2E_WORK/sway.log" 2>&1 &
    else
        "${run[@]}" >"$E2E_WORK/sway.log" 2>&1 &
    fi
    COMPOSITOR_PID=$!
    local socket="" i
    for i in $(seq 1 200); do
        socket=$(cd "$RUNTIME" && ls wayland-[0-9] 2>/dev/null | head -n 1 || true)
        [ -n "$socket" ] && [ -n "$(ls "$RUNTIME"/sway-ipc.*.sock 2>/dev/null)" ] && break
        sleep 0.1
    done
    [ -n "$socket" ] || fail "sway did not start: $(tail -n 20 "$E2E_WORK/sway.log")"
    export XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY="$socket"
    SWAYSOCK=$(ls "$RUNTIME"/sway-ipc.*.sock | head -n 1)
    export SWAYSOCK
    timeout 600 wtype -s 590000 &
    KEYBOARD_PID=$!
    for i in $(seq 1 50); do
        swaymsg -t get_seats 2>/dev/null | grep -q '"capabilities": [2367]' && return 0
        sleep 0.1
    done
    fail "the virtual keyboard did not arrive"
}

sway_msg() { timeout 10 swaymsg "$@" >/dev/null || fail "swaymsg $*"; }
# Keys go to the focused window through a virtual keyboard of their own.
press() { timeout 10 wtype "$@" || fail "wtype $*"; }
grab() { timeout 20 grim "$@" || fail "grim $*"; }

# spread FILE [GEOMETRY]: the brightness spread (standard deviation, in thousandths) of the
# picture or a part of it; the compositor's empty background is one even grey, spread 0.
spread() {
    local f=$1
    [ -z "${2:-}" ] || { convert "$1" -crop "$2" +repage "$E2E_WORK/part.png"; f="$E2E_WORK/part.png"; }
    convert "$f" -colorspace gray -format '%[fx:int(1000*standard_deviation)]' info:
}
brightness() { convert "$1" -crop "$2" +repage -format '%[fx:int(1000*mean)]' info:; }
# White pixels (logo, clock, notices; the fireflies of the night are green) in a part of a picture;
# a third argument sets how bright white is (70 % unless given).
white_pixels() {
    convert "$1" -crop "$2" +repage -fx 'min(r,min(g,b))' -threshold "${3:-70}%" -format '%[fx:int(w*h*mean)]' info:
}

# wait_for_flight FILE SECONDS: screenshots until no window says it is still preparing and the
# picture is more than the even start picture; prints the last spread.
wait_for_flight() {
    local s=0 i
    for i in $(seq 1 "$2"); do
        if timeout 10 swaymsg -t get_tree | grep -q 'wird vorbereitet'; then
            sleep 1
            continue
        fi
        grab "$1"
        s=$(spread "$1")
        [ "$s" -gt 60 ] && break
        sleep 1
    done
    echo "$s"
}

# finish_run PID SECONDS: true when the program ended in time with exit code 0.
ended_with_0() {
    wait_for_exit "$1" "$2" || return 1
    local rc=0
    wait "$1" || rc=$?
    [ "$rc" = 0 ]
}

# The mouse: a virtual pointer that the fixture makes and drives (the headless back end has none).
POINTER="$E2E_WORK/virtual_pointer"
scanner_out="$E2E_WORK/pointer-protocol"
mkdir -p "$scanner_out"
xml="$SOURCE_DIR/tests/fixtures/wlr-virtual-pointer-unstable-v1.xml"
wayland-scanner client-header "$xml" "$scanner_out/wlr-virtual-pointer-unstable-v1-client-protocol.h" &&
    wayland-scanner private-code "$xml" "$scanner_out/wlr-virtual-pointer-protocol.c" &&
    cc -c -O1 -o "$scanner_out/protocol.o" "$scanner_out/wlr-virtual-pointer-protocol.c" &&
    c++ -O1 -I"$scanner_out" -o "$POINTER" "$SOURCE_DIR/tests/fixtures/virtual_pointer.cpp" "$scanner_out/protocol.o" \
        -lwayland-client || fail "could not build the virtual pointer"
mouse() { timeout 20 "$POINTER" "$@" || fail "virtual_pointer $*"; }

FRAMES=("${SMALL_FRAMES[@]}" --seed 7 --stats)
printf 'clock=0\r\n' >"$XDG_CONFIG_HOME/mirewing/settings.ini"

# --- The window ------------------------------------------------------------------------------
start_sway 1 1
# The code of a place at 23:30, as a still shot at time 0 reports it.
night=$(WAYLAND_DISPLAY= run_limited 60 "$LINUX_BIN" --shot "$E2E_WORK/night.bmp" --at 0 --time 23.5 --seed 7 --res 8x8 --quality 0 | cut -c10-32)
echo "$night" | grep -Eq '^[0-9A-Z]{5}(-[0-9A-Z]{5}){3}$' || fail "no location code from the still shot: '$night'"

rm -f "$log"
"$LINUX_BIN" --windowed "${FRAMES[@]}" --time 12 --nomusic >"$E2E_WORK/window.out" 2>&1 &
pid=$!
PIDS+=($pid)
s=$(wait_for_flight "$E2E_WORK/window.png" 120)
[ "$s" -gt 60 ] || fail "the window shows no flight (spread $s): $(cat "$E2E_WORK/window.out")"
grep -q "X11" "$E2E_WORK/window.out" && fail "the window went to X11: $(cat "$E2E_WORK/window.out")"
pass "window: draws in the Wayland session (spread $s)"

# A floating window made small, then large: the picture fills each size, and nothing else.
sway_msg '[app_id=mirewing] floating enable, resize set 320 180, move position 0 0'
sleep 2
grab "$E2E_WORK/small.png"
inside=$(spread "$E2E_WORK/small.png" 320x180+0+0)
outside=$(spread "$E2E_WORK/small.png" 320x180+320+180)
[ "$inside" -gt 60 ] && [ "$outside" = 0 ] || fail "320 x 180: spread $inside inside, $outside outside"
sway_msg '[app_id=mirewing] resize set 600 340, move position 0 0'
sleep 2
grab "$E2E_WORK/large.png"
grown=$(spread "$E2E_WORK/large.png" 280x160+320+180)
[ "$grown" -gt 60 ] || fail "600 x 340: the part beyond the old size shows no picture (spread $grown)"
pass "window: follows a resize to 320 x 180 and to 600 x 340"

# Ctrl+V: clipboard text without a code changes nothing; a sentence with the night code jumps
# there, and the picture goes dark.
sleep 1
grab "$E2E_WORK/day.png"
day=$(brightness "$E2E_WORK/day.png" 600x340+0+0)
timeout 30 wl-copy --foreground "Schau mal: 00000 ist keine Stelle" &
clip=$!
sleep 0.5
press -M ctrl v -m ctrl
sleep 2
grab "$E2E_WORK/noise.png"
now=$(brightness "$E2E_WORK/noise.png" 600x340+0+0)
[ $((now * 10)) -ge $((day * 5)) ] || fail "Ctrl+V of text without a code changed the picture ($day -> $now)"
kill $clip 2>/dev/null || true
timeout 30 wl-copy --foreground "Schau mal: $night - schoen, oder?" &
clip=$!
sleep 0.5
press -M ctrl v -m ctrl
for _ in $(seq 1 20); do
    sleep 1
    grab "$E2E_WORK/jumped.png"
    now=$(brightness "$E2E_WORK/jumped.png" 600x340+0+0)
    [ $((now * 100)) -le $((day * 45)) ] && break
done
kill $clip 2>/dev/null || true
[ $((now * 100)) -le $((day * 45)) ] || fail "Ctrl+V of the night code did not darken the picture ($day -> $now)"
pass "window: Ctrl+V jumps to a pasted code (brightness $day -> $now), not to other text"

# Ctrl+C: the code goes to the clipboard, where another program pastes it.
press -M ctrl c -m ctrl
said=""
for _ in $(seq 1 50); do
    said=$(grep "Ortscode kopiert" "$E2E_WORK/window.out" | tail -n 1 | sed 's/^Ortscode kopiert: //' || true)
    [ -n "$said" ] && break
    sleep 0.2
done
echo "$said" | grep -Eqx '[0-9A-Z]{5}(-[0-9A-Z]{5}){3}' || fail "no 'Ortscode kopiert' after Ctrl+C: $(cat "$E2E_WORK/window.out")"
pasted=$(timeout 10 wl-paste --no-newline || true)
[ "$pasted" = "$said" ] || fail "the clipboard holds '$pasted', the program copied '$said'"
pass "window: Ctrl+C puts $said on the clipboard"

# Not shown (another workspace in front): the frame callbacks stop, and the run pauses where it
# stood until the window is back.
wait_for_log "$log" 'fps=' 30 || fail "no statistics: $(cat "$log")"
sway_msg workspace 3
wait_for_log "$log" $'^t= +[0-9.]+s Bildschirm aus oder Fenster verdeckt - Messung pausiert\r$' 10 \
    || fail "no pause while the window is not shown: $(cat "$log")"
paused_at=$(grep 'Messung pausiert' "$log" | tail -n 1 | sed -E 's/^t= +([0-9.]+)s.*/\1/')
lines=$(stats_lines "$log")
sleep 3
[ "$(stats_lines "$log")" = "$lines" ] || fail "frames went on while the window was not shown"
sway_msg workspace 1
wait_for_log "$log" $'^t= +[0-9.]+s Fenster wieder sichtbar\r$' 10 || fail "no line when the window was shown again"
resumed_at=$(grep 'wieder sichtbar' "$log" | tail -n 1 | sed -E 's/^t= +([0-9.]+)s.*/\1/')
[ "$resumed_at" = "$paused_at" ] || fail "the flight moved from t=$paused_at to t=$resumed_at while not shown"
pass "window: pauses at t=$paused_at s while another workspace is shown, and goes on from there"

press -k Escape
ended_with_0 $pid 30 || fail "Esc did not end the program with exit code 0"
grep -q '^window=0,0,600,340,0' "$XDG_CONFIG_HOME/mirewing/settings.ini" ||
    fail "the window's size was not kept: $(cat "$XDG_CONFIG_HOME/mirewing/settings.ini")"
pass "window: Esc ends it (exit 0), its size is kept"

# L, U, M at night, where the logo's and the clock's white stand out (the clock dimmed to about half,
# as it is at night); the close of the window.
rm -f "$log" "$XDG_CONFIG_HOME/mirewing/settings.ini"
printf 'clock=0\r\n' >"$XDG_CONFIG_HOME/mirewing/settings.ini"
file_backed_alsa "$E2E_WORK/played.raw"
"$LINUX_BIN" --windowed "${FRAMES[@]}" --time 22 --music >"$E2E_WORK/keys.out" 2>&1 &
pid=$!
PIDS+=($pid)
s=$(wait_for_flight "$E2E_WORK/keys0.png" 120)
[ "$s" -gt 30 ] || fail "the night window shows no flight (spread $s)"
sleep 1
grab "$E2E_WORK/keys0.png"
logo=$(white_pixels "$E2E_WORK/keys0.png" 60x40+580+320)
clock=$(white_pixels "$E2E_WORK/keys0.png" 60x24+580+0 40)
[ "$logo" -gt 40 ] && [ "$clock" -lt 5 ] || fail "at the start: logo $logo, clock $clock white pixels"
press u
press l
sleep 3
grab "$E2E_WORK/keys1.png"
logo=$(white_pixels "$E2E_WORK/keys1.png" 60x40+580+320)
clock=$(white_pixels "$E2E_WORK/keys1.png" 60x24+580+0 40)
[ "$logo" -lt 10 ] && [ "$clock" -gt 15 ] || fail "after U and L: logo $logo, clock $clock white pixels"
pass "keys: U shows the clock ($clock white pixels), L hides the logo"
wait_for_log "$log" '^    Musik an' 10 || fail "no music: $(cat "$log")"
press m
wait_for_log "$log" $'^t= +[0-9.]+s Tonausgabe geschlossen\r$' 15 || fail "M did not mute (the device stays open): $(cat "$log")"
press m
wait_for_log "$log" $'^t= +[0-9.]+s Tonausgabe wieder offen\r$' 15 || fail "M again did not bring the music back"
pass "keys: M mutes (the sound device is let go) and unmutes"
sway_msg '[app_id=mirewing] kill'
ended_with_0 $pid 30 || fail "the window's close did not end the program with exit code 0"
pass "window: its close ends the program (exit 0)"
rm -f "$HOME/.asoundrc"

# --- Full screen on a doubled scale ------------------------------------------------------------
sway_msg output HEADLESS-1 scale 2
rm -f "$log"
"$LINUX_BIN" "${FRAMES[@]}" --time 12 --nomusic >"$E2E_WORK/full.out" 2>&1 &
pid=$!
PIDS+=($pid)
s=$(wait_for_flight "$E2E_WORK/full.png" 120)
[ "$s" -gt 60 ] || fail "full screen shows no flight (spread $s)"
# 320 x 180 logical pixels at scale 2: a window that ignored the scale would draw 320 x 180.
grep -q '^    Bildschirm 640x360 ' "$log" || fail "full screen at scale 2 is not drawn at 640 x 360: $(grep Bildschirm "$log")"
press -k Escape
ended_with_0 $pid 30 || fail "Esc did not end the full-screen program"
pass "full screen: draws at the output's 640 x 360 pixels on scale 2, Esc ends it"
stop_compositor

# --- The mouse, on two outputs side by side (640 + 480 wide) ----------------------------------
start_sway 2 1
# run_for_mouse MODE...: starts the program on the first output and waits for its flight.
run_for_mouse() {
    "$LINUX_BIN" "$@" "${FRAMES[@]}" --time 12 --nomusic >"$E2E_WORK/mouse.out" 2>&1 &
    pid=$!
    PIDS+=($pid)
    local s
    s=$(wait_for_flight "$E2E_WORK/mouse.png" 120)
    [ "$s" -gt 60 ] || fail "no flight for the mouse (spread $s): $(cat "$E2E_WORK/mouse.out")"
}
for button in right middle; do
    run_for_mouse --windowed
    mouse wait 1.5 at 320 180 1120 360 press $button
    ended_with_0 $pid 20 || fail "the $button button did not end the program"
done
# Full screen holds the pointer: a long way to the right it stays on the picture, and a click
# there ends the program. In a window the pointer goes on to the second output, and the same
# click ends nothing.
run_for_mouse --windowed
mouse wait 1.5 at 320 180 1120 360 move 500 0 wait 0.3 press right
sleep 2
kill -0 $pid 2>/dev/null || fail "a click beside the window ended the program"
# The click gave the keyboard to the other output.
sway_msg '[app_id=mirewing] focus'
press -k Escape
ended_with_0 $pid 20 || fail "Esc did not end the window"
run_for_mouse
mouse wait 1.5 at 320 180 1120 360 move 500 0 wait 0.3 press right
ended_with_0 $pid 20 || fail "full screen let the pointer go (the click beside the picture did not reach it)"
pass "mouse: the right and the middle button end the program; full screen locks the pointer, a window does not"

# --- The wallpaper on two outputs --------------------------------------------------------------
rm -f "$log"
"$LINUX_BIN" --wallpaper "${FRAMES[@]}" --time 12 >"$E2E_WORK/wallpaper.out" 2>&1 &
pid=$!
PIDS+=($pid)
wait_for_log "$log" 'erstes Bild' 120 || fail "the wallpaper shows no frame: $(cat "$E2E_WORK/wallpaper.out")"
grep -q '^    Bildschirm 640x360 @ 60 Hz | Modus Wallpaper ' "$log" || fail "the header does not name the wallpaper at the largest output's size: $(grep Bildschirm "$log")"
sleep 2
grab "$E2E_WORK/both.png"
left=$(spread "$E2E_WORK/both.png" 640x360+0+0)
right=$(spread "$E2E_WORK/both.png" 480x360+640+0)
[ "$left" -gt 60 ] && [ "$right" -gt 60 ] || fail "the wallpaper does not draw on both outputs (spread $left, $right)"
# One flight, one picture: the narrower output shows the middle of the wider one's.
convert "$E2E_WORK/both.png" -crop 480x360+80+0 +repage "$E2E_WORK/middle.png"
convert "$E2E_WORK/both.png" -crop 480x360+640+0 +repage "$E2E_WORK/second.png"
psnr=$(compare -metric PSNR "$E2E_WORK/middle.png" "$E2E_WORK/second.png" null: 2>&1 | cut -d' ' -f1 || true)
[ "$psnr" = inf ] || (( $(echo "$psnr >= 25" | bc) )) || fail "the outputs show different pictures (PSNR $psnr dB)"
pass "wallpaper: draws on both outputs (spread $left, $right), the same picture (PSNR $psnr dB)"
press -k Escape
mouse wait 1.5 at 320 180 1120 360 press right
sleep 2
kill -0 $pid 2>/dev/null || fail "the wallpaper took a key or a click: $(cat "$E2E_WORK/wallpaper.out")"
pass "wallpaper: takes no keys and no clicks"

# Full-screen windows over both outputs: no output shows the background, so the run pauses.
timeout 120 weston-simple-egl -f >/dev/null 2>&1 &
egl1=$!
PIDS+=($egl1)
sleep 2
sway_msg focus output HEADLESS-2
timeout 120 weston-simple-egl -f >/dev/null 2>&1 &
egl2=$!
PIDS+=($egl2)
wait_for_log "$log" $'^t= +[0-9.]+s Bildschirm aus oder Fenster verdeckt - Messung pausiert\r$' 15 \
    || fail "no pause while both outputs are covered: $(cat "$log")"
kill $egl1 $egl2
wait_for_log "$log" $'^t= +[0-9.]+s Fenster wieder sichtbar\r$' 15 || fail "no line when the wallpaper was shown again"
pass "wallpaper: pauses while full-screen windows cover both outputs"

# Outputs that come and go: a new one gets its surface, one switched off and on again gets a new
# one.
sway_msg create_output
sway_msg output HEADLESS-3 resolution 320x240
sleep 3
grab -o HEADLESS-3 "$E2E_WORK/third.png"
third=$(spread "$E2E_WORK/third.png")
[ "$third" -gt 60 ] && [ "$(identify -format %wx%h "$E2E_WORK/third.png")" = 320x240 ] ||
    fail "no wallpaper on an output that came later (spread $third)"
sway_msg output HEADLESS-2 disable
sleep 2
sway_msg output HEADLESS-2 enable
sleep 3
grab -o HEADLESS-2 "$E2E_WORK/again.png"
again=$(spread "$E2E_WORK/again.png")
[ "$again" -gt 60 ] || fail "no wallpaper on an output switched off and on again (spread $again)"
pass "wallpaper: an output that comes later gets it, one switched off and on again gets it back"
kill -TERM $pid
ended_with_0 $pid 20 || fail "SIGTERM did not end the wallpaper with exit code 0"
pass "wallpaper: SIGTERM ends it (exit 0)"

# No layer shell for it: the same session with --x11 chooses X11, which has no wallpaper.
rc=0
run_limited 30 "$LINUX_BIN" --wallpaper --x11 "${FRAMES[@]}" >"$E2E_WORK/x11wall.out" 2>&1 || rc=$?
[ $rc = 1 ] && grep -q "nur in einer Wayland-Sitzung" "$E2E_WORK/x11wall.out" || fail "--wallpaper --x11: exit $rc, $(cat "$E2E_WORK/x11wall.out")"
stop_compositor

# --- Refusals --------------------------------------------------------------------------------
# weston's headless back end offers no layer shell.
WESTON_RUNTIME="$SHARED/weston"
mkdir -m 700 "$WESTON_RUNTIME"
XDG_RUNTIME_DIR="$WESTON_RUNTIME" timeout 120 weston --backend=headless-backend.so --socket=mirewing-weston \
    --idle-time=0 >"$E2E_WORK/weston.log" 2>&1 &
weston=$!
PIDS+=($weston)
for _ in $(seq 1 100); do [ -S "$WESTON_RUNTIME/mirewing-weston" ] && break; sleep 0.1; done
[ -S "$WESTON_RUNTIME/mirewing-weston" ] || fail "weston did not start: $(tail "$E2E_WORK/weston.log")"
rc=0
XDG_RUNTIME_DIR="$WESTON_RUNTIME" WAYLAND_DISPLAY=mirewing-weston run_limited 30 "$LINUX_BIN" --wallpaper "${FRAMES[@]}" \
    >"$E2E_WORK/weston.out" 2>&1 || rc=$?
kill $weston 2>/dev/null || true
[ $rc = 1 ] || fail "--wallpaper without a layer shell: exit code $rc"
grep -q "^Quorvane Mirewing: Dieser Wayland-Compositor .*wlr-layer-shell" "$E2E_WORK/weston.out" ||
    fail "--wallpaper without a layer shell: '$(cat "$E2E_WORK/weston.out")'"
rc=0
WAYLAND_DISPLAY= run_limited 30 "$LINUX_BIN" --wallpaper "${FRAMES[@]}" >"$E2E_WORK/nowayland.out" 2>&1 || rc=$?
[ $rc = 1 ] && grep -q "nur in einer Wayland-Sitzung" "$E2E_WORK/nowayland.out" ||
    fail "--wallpaper without Wayland: exit $rc, '$(cat "$E2E_WORK/nowayland.out")'"
pass "wallpaper: refused with its message and exit 1 without a layer shell (weston), without Wayland and with --x11"

# --- A system with X11 alone -----------------------------------------------------------------
needed=$(readelf -d "$LINUX_BIN" | grep NEEDED || true)
! echo "$needed" | grep -qiE 'wayland|xkbcommon' || fail "the program links Wayland libraries: $needed"
# Debian's own EGL driver links libwayland-client, so that one stays; libwayland-egl and
# libxkbcommon serve the Wayland window alone. Empty files in their place, in a mount namespace
# of this run's own, as on a system without them; the Wayland session's name stays set.
# (awk reads the whole list: an early exit would end ldconfig by a broken pipe.)
library() { ldconfig -p | awk -v n="$1" '$1 == n && /x86-64/ && !found { found = $NF } END { print found }'; }
hidden=()
for name in libwayland-egl.so.1 libxkbcommon.so.0; do
    path=$(library $name)
    [ -n "$path" ] || fail "no $name to hide"
    hidden+=("$(readlink -f "$path")")
done
: >"$E2E_WORK/empty.so"
without_wayland_libraries() {
    local flags=(-m)
    [ "$(id -u)" = 0 ] || flags=(-r -m)
    unshare "${flags[@]}" --propagation private bash -c '
        empty=$1; shift; count=$1; shift
        for i in $(seq 1 "$count"); do mount --bind "$empty" "$1" || exit 99; shift; done
        exec "$@"' _ "$E2E_WORK/empty.so" "${#hidden[@]}" "${hidden[@]}" "$@"
}
start_xvfb 640x360
trap finish EXIT

# x11_window PID NAME: the window opens on X11, draws and ends on Esc.
x11_window() {
    local pid=$1 wid
    wid=$(wait_for_window 'Quorvane' 60)
    [ -n "$wid" ] || fail "$2: no X11 window: $(cat "$E2E_WORK/$2.out")"
    [ "$(wait_for_picture "$E2E_WORK/$2.png" 320 180 120)" -gt 30 ] || fail "$2: the X11 window shows no picture"
    xdotool key --window "$wid" Escape
    ended_with_0 "$pid" 30 || fail "$2: Esc did not end the X11 window"
}

# Outside a Wayland session the program opens none of the Wayland libraries itself.
unset WAYLAND_DISPLAY
"$LINUX_BIN" --windowed "${FRAMES[@]}" --time 12 --nomusic >"$E2E_WORK/plain.out" 2>&1 &
pid=$!
PIDS+=($pid)
wait_for_window 'Quorvane' 60 >/dev/null
loaded=$(grep -oE 'lib(wayland-egl|xkbcommon)[^ ]*' "/proc/$pid/maps" | sort -u || true)
[ -z "$loaded" ] || fail "an X11 run loaded $loaded"
x11_window $pid plain
# With both libraries hidden: the X11 window as ever, and not a word about Wayland.
without_wayland_libraries "$LINUX_BIN" --windowed "${FRAMES[@]}" --time 12 --nomusic >"$E2E_WORK/hidden.out" 2>&1 &
pid=$!
PIDS+=($pid)
x11_window $pid hidden
! grep -q "Wayland" "$E2E_WORK/hidden.out" || fail "an X11 run speaks of Wayland: $(cat "$E2E_WORK/hidden.out")"
rc=0
without_wayland_libraries timeout 30 "$LINUX_BIN" --version >"$E2E_WORK/version.out" 2>&1 || rc=$?
[ $rc = 0 ] && grep -q "^Quorvane Mirewing" "$E2E_WORK/version.out" || fail "--version with the libraries hidden: $rc $(cat "$E2E_WORK/version.out")"
# The same in a Wayland session: the window falls back to X11 and says why.
start_sway 1 1
without_wayland_libraries "$LINUX_BIN" --windowed "${FRAMES[@]}" --time 12 --nomusic >"$E2E_WORK/fallback.out" 2>&1 &
pid=$!
PIDS+=($pid)
x11_window $pid fallback
grep -q "^Wayland: libwayland-egl.so.1 fehlt" "$E2E_WORK/fallback.out" || fail "no line about the missing library: $(cat "$E2E_WORK/fallback.out")"
# --x11 in the session: the X11 window, and the Wayland libraries stay unopened.
"$LINUX_BIN" --x11 --windowed "${FRAMES[@]}" --time 12 --nomusic >"$E2E_WORK/x11.out" 2>&1 &
pid=$!
PIDS+=($pid)
wait_for_window 'Quorvane' 60 >/dev/null
loaded=$(grep -oE 'lib(wayland-egl|xkbcommon)[^ ]*' "/proc/$pid/maps" | sort -u || true)
[ -z "$loaded" ] || fail "--x11 loaded $loaded"
x11_window $pid x11
stop_compositor
pass "X11 alone: no Wayland library linked or loaded; with libwayland-egl and libxkbcommon hidden the X11 window draws, also in a Wayland session, which it names as the reason; --x11 there opens the X11 window"
