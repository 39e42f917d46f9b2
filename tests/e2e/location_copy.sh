# Sharing a place on both builds: Ctrl+C puts the present location code on the clipboard (read
# back with xclip, as another program would paste it) and shows "Ortscode kopiert: ..." in the
# clock's corner for a few seconds (night flights, so that its white text stands out). Pasting that code into the other build (Ctrl+V) jumps there: the code that build
# copies right after the jump names the same seed and hour and a place a few metres on.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"
command -v xclip >/dev/null || { echo "SKIP: xclip is not installed (tools/setup.sh)"; exit 77; }

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$HOME"
mkdir -p "$HOME"
export MESA_GL_VERSION_OVERRIDE=4.6
FLY="$(dirname "$LINUX_BIN")/tools/mirewing-fly"

CODE_RE='[0-9A-Z]{5}(-[0-9A-Z]{5}){3}'

# copy_code NAME PID WINDOW OUT: presses Ctrl+C and prints the clipboard's code once the program
# said it copied one.
copy_code() {
    local name=$1 pid=$2 wid=$3 out=$4 code="" said="" before i
    before=$(grep -c "Ortscode kopiert" "$out" || true)
    xdotool key --window "$wid" ctrl+c 2>/dev/null
    for i in $(seq 1 50); do
        if [ "$(grep -c "Ortscode kopiert" "$out" || true)" -gt "$before" ]; then
            said=$(grep "Ortscode kopiert" "$out" | tail -n 1 | tr -d '\r' | sed 's/^Ortscode kopiert: //')
            break
        fi
        sleep 0.2
    done
    echo "$said" | grep -Eqx "$CODE_RE" || { kill "$pid"; fail "$name: no 'Ortscode kopiert' line after Ctrl+C: $(cat "$out")"; }
    code=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ "$code" = "$said" ] || { kill "$pid"; fail "$name: the clipboard holds '$code', the program copied '$said'"; }
    echo "$code"
}

# White pixels (the notice's text; the night around it has none) in a part of a screenshot.
white_pixels() { convert "$1" -crop "$2" +repage -colorspace Gray -threshold 90% -format '%[fx:int(w*h*mean)]' info:; }

# check_notice NAME PID GEOMETRY: the notice shows in the top right corner and is gone after its
# few seconds.
check_notice() {
    local name=$1 pid=$2 geometry=$3 shown=0 gone i
    for i in $(seq 1 20); do
        screenshot "$E2E_WORK/$name-notice.png"
        shown=$(white_pixels "$E2E_WORK/$name-notice.png" "$geometry")
        [ "$shown" -gt 400 ] && break
        sleep 0.2
    done
    [ "$shown" -gt 400 ] || { kill "$pid"; fail "$name: no notice in the top right corner ($shown white pixels)"; }
    sleep 7
    screenshot "$E2E_WORK/$name-gone.png"
    gone=$(white_pixels "$E2E_WORK/$name-gone.png" "$geometry")
    [ "$gone" -lt 100 ] || { kill "$pid"; fail "$name: the notice stays ($gone white pixels)"; }
}

# where CODE: the world position (x z) of a code, as the headless flight starts there.
where() { "$FLY" --ort "$1" --seconds 0.1 --trace 0.05 | awk 'NR == 2 { print $2, $4 }'; }

start_xvfb 1280x720
"$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --seed 7 --time 22 --nomusic >"$E2E_WORK/linux.out" 2>&1 &
pid=$!
wid=$(wait_for_window 'Quorvane' 30)
[ -n "$wid" ] || { kill $pid; fail "linux: no window"; }
[ "$(wait_for_picture "$E2E_WORK/linux-before.png" 640 100 120)" -gt 30 ] || { kill $pid; fail "linux: no picture"; }
xdotool key --window "$wid" a 2>/dev/null  # keep the autopilot, whatever the pointer did
sleep 1
linux_code=$(copy_code linux $pid "$wid" "$E2E_WORK/linux.out")
check_notice linux $pid 800x90+480+0
pass "linux: Ctrl+C copied $linux_code and showed it"

# A second Ctrl+C a moment later gives the place a little further on, and the clipboard follows.
sleep 1
second=$(copy_code linux $pid "$wid" "$E2E_WORK/linux.out")
[ "$second" != "$linux_code" ] || { kill $pid; fail "linux: the second copy names the same place"; }
xdotool key --window "$wid" Escape 2>/dev/null
wait_for_exit $pid 30 || { kill $pid; fail "linux: Esc did not end the program"; }
pass "linux: a later copy names the place further on ($second)"

if [ ! -f "$WINDOWS_BIN_DIR/mirewing.exe" ]; then
    echo "skip: no Windows build"
    exit 0
fi
wine_prepare_copy
wine_setup
trap 'wine_stop; cleanup_display' EXIT
wine_run 300 "$WIN_BIN/mirewing.exe" --windowed "${SMALL_FRAMES[@]}" --seed 99 --time 23 --nomusic >"$E2E_WORK/wine.out" 2>&1 &
pid=$!
wid=$(wait_for_window 'Mirewing' 120)
[ -n "$wid" ] || { kill $pid; fail "windows: no window"; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$(wait_for_picture "$E2E_WORK/wine-before.png" $((X + 640)) $((Y + 100)) 120)" -gt 30 ] || { kill $pid; fail "windows: no picture"; }
printf '%s' "$linux_code" | xclip -selection clipboard
xdotool key --window "$wid" ctrl+v 2>/dev/null
sleep 3
wine_code=$(copy_code windows $pid "$wid" "$E2E_WORK/wine.out")
check_notice windows $pid "800x90+$((X + WIDTH - 800))+$Y"
xdotool key --window "$wid" Escape 2>/dev/null
wait_for_exit $pid 30 || { kill $pid; fail "windows: Esc did not end the program"; }
pass "windows: after pasting $linux_code, Ctrl+C copied $wine_code and showed it"

# The same place: the first six symbols are the seed's; the headless flight starts both codes at
# positions a few seconds of flight apart.
[ "${linux_code:0:7}" = "${wine_code:0:7}" ] || fail "the codes name different seeds: $linux_code, $wine_code"
[ -x "$FLY" ] || { echo "skip: no $FLY to compare the places"; exit 0; }
read -r xa za <<<"$(where "$linux_code")"
read -r xb zb <<<"$(where "$wine_code")"
distance=$(echo "sqrt(($xa - $xb)^2 + ($za - $zb)^2)" | bc -l)
(( $(echo "$distance < 400" | bc) )) || fail "the codes lie $distance m apart: ($xa, $za) and ($xb, $zb)"
pass "pasting the copied code jumps to the same place (the next copy lies ${distance%.*} m on)"
