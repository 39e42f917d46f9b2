# The paste key of both builds: a location code pasted from the clipboard (Ctrl+V) moves the
# running flight there, here from noon to a night at another place, so the picture goes dark;
# clipboard text without a code changes nothing. The Windows build runs under Wine, whose
# clipboard follows the X server's.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"
command -v xclip >/dev/null || { echo "SKIP: xclip is not installed (tools/setup.sh)"; exit 77; }

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$HOME"
mkdir -p "$HOME"
export MESA_GL_VERSION_OVERRIDE=4.6

# The code of a place at 23:30: what a still shot at time 0 reports.
night=$(DISPLAY= run_limited 60 "$LINUX_BIN" --shot "$E2E_WORK/night.bmp" --at 0 --time 23.5 --seed 7 --res 8x8 --quality 0 | cut -c10-32)
echo "$night" | grep -Eq '^[0-9A-Z]{5}(-[0-9A-Z]{5}){3}$' || fail "no location code from the still shot: '$night'"

brightness() { convert "$1" -format '%[fx:int(1000*mean)]' info:; }

# check_paste NAME PID WINDOW: pastes noise, then a sentence with the night code, into a running
# program that shows noon, and looks at the screen after each.
check_paste() {
    local name=$1 pid=$2 wid=$3 day now i
    [ -n "$wid" ] || { kill "$pid" 2>/dev/null; fail "$name: no window"; }
    [ "$(wait_for_picture "$E2E_WORK/$name-day.png" 200 200 60)" -gt 30 ] || { kill "$pid"; fail "$name: no picture"; }
    sleep 1
    screenshot "$E2E_WORK/$name-day.png"
    day=$(brightness "$E2E_WORK/$name-day.png")

    # Printable noise from a fixed seed, so that no run meets a text that happens to hold a code.
    awk 'BEGIN { srand(42); for (i = 0; i < 2000; i++) printf "%c", 32 + int(rand() * 95) }' | xclip -selection clipboard
    xdotool key --window "$wid" ctrl+v 2>/dev/null
    sleep 2
    screenshot "$E2E_WORK/$name-noise.png"
    now=$(brightness "$E2E_WORK/$name-noise.png")
    # The flight goes on meanwhile and may turn towards a shaded cliff (down to about 70 % of the
    # brightness); a jump into the night falls to about a third.
    [ $((now * 10)) -ge $((day * 5)) ] || { kill "$pid"; fail "$name: clipboard noise changed the picture ($day -> $now)"; }

    printf 'Schau mal: %s - schoen, oder?' "$night" | xclip -selection clipboard
    xdotool key --window "$wid" ctrl+v 2>/dev/null
    for i in $(seq 1 20); do
        sleep 1
        screenshot "$E2E_WORK/$name-night.png"
        now=$(brightness "$E2E_WORK/$name-night.png")
        [ $((now * 100)) -le $((day * 45)) ] && break
    done
    [ $((now * 100)) -le $((day * 45)) ] || { kill "$pid"; fail "$name: the pasted night code did not darken the picture ($day -> $now)"; }
    xdotool key --window "$wid" Escape 2>/dev/null
    wait_for_exit "$pid" 30 || { kill "$pid"; fail "$name: Esc did not end the program"; }
    pass "$name: noise pasted changes nothing, a pasted code jumps to its night (brightness $day -> $now)"
}

start_xvfb
"$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --seed 7 --time 12 --nomusic >"$E2E_WORK/linux.out" 2>&1 &
pid=$!
check_paste linux $pid "$(wait_for_window 'Quorvane' 30)"

if [ -f "$WINDOWS_BIN_DIR/mirewing.exe" ]; then
    wine_prepare_copy
    wine_setup
    trap 'wine_stop; cleanup_display' EXIT
    wine_run 300 "$WIN_BIN/mirewing.exe" --windowed "${SMALL_FRAMES[@]}" --seed 7 --time 12 --nomusic >"$E2E_WORK/wine.out" 2>&1 &
    pid=$!
    check_paste windows $pid "$(wait_for_window 'Mirewing' 120)"
else
    echo "skip: no Windows build"
fi
