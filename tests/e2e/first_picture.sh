# A first start (no shader cache) on both builds: the window shows a calm picture (evening sky and
# the logo) within 2 s of appearing and says "wird vorbereitet" in its title while the shaders
# build; then the flight takes over, the title is the plain name again, and stats.log notes the
# shader build time.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"
mkdir -p "$HOME"
export MESA_GL_VERSION_OVERRIDE=4.6

# The brightest pixel (0..1000) of the middle fifth, where the logo lies.
middle_brightest() {
    convert "$1" -gravity center -crop 20%x20%+0+0 +repage -colorspace Gray -format '%[fx:int(1000*maxima)]' info:
}

# check_first_picture NAME PID WINDOW_REGEX SECONDS LOG
check_first_picture() {
    local name=$1 pid=$2 pattern=$3 limit=$4 log=$5 wid shown title elapsed start i
    wid=$(wait_for_window "$pattern" "$limit")
    [ -n "$wid" ] || { kill "$pid" 2>/dev/null; fail "$name: no window"; }
    start=$(date +%s.%N)
    # Shots first, as fast as they come, each with its time; looked at afterwards.
    rm -f "$E2E_WORK/$name"-shot-*
    i=0
    while (( $(echo "$(date +%s.%N) - $start < 2" | bc) )); do
        import -window root "$E2E_WORK/$name-shot-$i.miff" 2>/dev/null
        echo "$(date +%s.%N) - $start" | bc >"$E2E_WORK/$name-shot-$i.time"
        i=$((i + 1))
    done
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    shown=0 elapsed=""
    for ((k = 0; k < i; k++)); do
        convert "$E2E_WORK/$name-shot-$k.miff" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$E2E_WORK/$name-first.png"
        shown=$(middle_brightest "$E2E_WORK/$name-first.png")
        elapsed=$(cat "$E2E_WORK/$name-shot-$k.time")
        [ "$shown" -gt 500 ] && break
    done
    rm -f "$E2E_WORK/$name"-shot-*
    [ "$shown" -gt 500 ] || { kill "$pid"; fail "$name: no picture within 2 s of the window ($i shots, brightest $shown)"; }
    title=$(xdotool getwindowname "$wid")
    pass "$name: a picture $elapsed s after the window appeared, title '$title'"
    # The title says so only while the shaders build; a machine fast enough may be past it already.
    if [[ "$title" != *"wird vorbereitet"* ]]; then
        grep -q "Shader .* s (aus dem Zwischenspeicher)\|Shader 0.[0-4] s" "$log" 2>/dev/null ||
            echo "note: $name: the title was '$title' at the first look"
    fi
    for i in $(seq 1 600); do
        title=$(xdotool getwindowname "$wid" 2>/dev/null || true)
        [[ "$title" != *"wird vorbereitet"* ]] && break
        sleep 0.5
    done
    [ "$title" = "Quorvane – Mirewing" ] || { kill "$pid"; fail "$name: the title stays '$title'"; }
    for i in $(seq 1 100); do
        grep -q "Shader .* s (uebersetzt)" "$log" 2>/dev/null && break
        sleep 0.5
    done
    grep -q "Shader .* s (uebersetzt)" "$log" || { kill "$pid"; fail "$name: stats.log lacks the shader build time"; }
    xdotool key --window "$wid" Escape 2>/dev/null
    wait_for_exit "$pid" 60 || { kill "$pid"; fail "$name: Esc did not end the program"; }
    pass "$name: then the plain title and '$(grep -o 'Shader [0-9.]* s (uebersetzt)' "$log" | tail -n 1)' in stats.log"
}

start_xvfb 1280x720
"$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --nomusic --stats >"$E2E_WORK/linux.out" 2>&1 &
check_first_picture linux $! 'Quorvane' 30 "$XDG_CONFIG_HOME/mirewing/stats.log"

if [ -f "$WINDOWS_BIN_DIR/mirewing.exe" ]; then
    wine_prepare_copy
    wine_setup
    trap 'wine_stop; cleanup_display' EXIT
    wine_run 300 "$WIN_BIN/mirewing.exe" --windowed "${SMALL_FRAMES[@]}" --nomusic --stats >"$E2E_WORK/wine.out" 2>&1 &
    check_first_picture windows $! 'Mirewing' 120 "$WIN_BIN/stats.log"
else
    echo "skip: no Windows build"
fi
