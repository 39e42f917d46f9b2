# The program as a screensaver file under Wine: without arguments it shows the configuration
# dialog (Esc leaves settings.ini alone, OK writes the choices back with the speed on its
# nearest preset); "/s" runs full screen and ends on a key press or when the mouse moves.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
desktop='HKCU\Control Panel\Desktop'
trap 'wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1 || true; wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
settings="$WIN_APPDATA/Mirewing/settings.ini"
mkdir -p "$WIN_APPDATA/Mirewing"
original='# Mirewing – Einstellungen (Programm und Bildschirmschoner)\r\nquality=2\r\nspeed=1.20\r\nmusic=0\r\nsaver_music=1\r\nclock=1\r\nvolume=55\r\nfps=30\r\nwindow=10,20,800,600,1\r\nstats=1\r\n'

# start_program NAME ARGS...: starts the .scr copy in the background; RUNNER holds its pid.
start_program() {
    local name=$1
    shift
    (
        rc=0
        wine_run 300 "$WIN_BIN/mirewing.scr" "$@" >"$E2E_WORK/$name.out" 2>&1 || rc=$?
        echo $rc >"$E2E_WORK/$name.rc"
    ) &
    RUNNER=$!
}

# finish_program NAME: the program ends within 30 s with exit code 0.
finish_program() {
    wait_for_exit $RUNNER 30 || fail "$1: the program did not end"
    wait $RUNNER || true
    [ "$(cat "$E2E_WORK/$1.rc")" = 0 ] || fail "$1: exit code $(cat "$E2E_WORK/$1.rc")"
}

# dialog_run NAME KEY [SIZE] [CLICKS]: opens the dialog of the .scr without arguments, checks its
# client size (360x296 at 96 dpi unless given), clicks the calm check box CLICKS times and presses
# KEY in it.
dialog_run() {
    start_program "$1"
    local id
    id=$(wait_for_window 'Einstellungen$' 120)
    [ -n "$id" ] || fail "$1: no configuration dialog appeared"
    [ "$(xdotool getwindowname "$id")" = "Quorvane Mirewing – Einstellungen" ] \
        || fail "$1: dialog title is '$(xdotool getwindowname "$id")'"
    [ -z "$(xdotool search --name '^Quorvane – Mirewing$' 2>/dev/null || true)" ] || fail "$1: the dialog opened the main window"
    sleep 1
    screenshot "$E2E_WORK/$1.png"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "${WIDTH}x$HEIGHT" = "${3:-360x296}" ] || fail "$1: the dialog's client area is ${WIDTH}x$HEIGHT, not ${3:-360x296}"
    local i
    for i in $(seq 1 "${4:-0}"); do
        xdotool mousemove --window "$id" 27 133 click 1 2>/dev/null
        sleep 0.3
    done
    xdotool key --window "$id" "$2" 2>/dev/null
    finish_program "$1"
}

printf "$original" >"$settings"
dialog_run dialog_cancel Escape
cmp -s "$settings" <(printf "$original") || fail "Esc changed settings.ini: $(cat "$settings")"
pass "mirewing.scr without arguments shows the dialog; Esc ends it with exit 0, settings.ini unchanged"

dialog_run dialog_ok Return
expected='# Mirewing – Einstellungen (Programm und Bildschirmschoner)\r\nquality=2\r\nspeed=1.00\r\nmusic=0\r\nsaver_music=1\r\nclock=1\r\nvolume=55\r\nfps=30\r\nwindow=10,20,800,600,1\r\nstats=1\r\n'
cmp -s "$settings" <(printf "$expected") || fail "OK wrote $(cat -A "$settings")"
pass "OK without changes rewrites settings.ini with speed 1.20 on the nearest preset 1.00 (the calm flight left to the system)"

# The calm check box starts grey (as the system says); a click clears it, the next ticks it.
dialog_run dialog_calm_off Return 360x296 1
grep -q $'^calm=0\r$' "$settings" || fail "one click on the grey calm box did not write calm=0: $(cat -A "$settings")"
dialog_run dialog_calm_on Return 360x296 1
grep -q $'^calm=1\r$' "$settings" || fail "a click on the empty calm box did not write calm=1: $(cat -A "$settings")"
printf "$original" >"$settings"
pass "the calm flight's check box: grey leaves it to the system, then off (calm=0), then on (calm=1)"

# At 144 dpi every length of the dialog grows by half.
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 || fail "could not set 144 dpi"
dialog_run dialog_144dpi Escape 540x444
wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1 || fail "could not reset the dpi"
pass "at 144 dpi the dialog's client area is 540x444"

# The screensaver: full screen on the only monitor, ends on a key press.
# The lowest quality: software rendering draws the full terrain at seconds per frame.
printf 'music=0\r\nsaver_music=0\r\nquality=0\r\n' >"$settings"
start_program saver_key /s
id=$(wait_for_window '^Quorvane – Mirewing$' 120)
[ -n "$id" ] || fail "/s: no screensaver window appeared"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$id")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,1920,1080" ] || fail "/s: the window covers $WIDTH x $HEIGHT at $X,$Y, not the screen"
pixel=$(wait_for_picture "$E2E_WORK/saver.png" 960 540 60)
[ "$pixel" -gt 30 ] || fail "/s: the screen shows no picture (brightness $pixel)"
xdotool key --window "$id" space 2>/dev/null
finish_program saver_key
pass "/s covers the screen and a key press ends it with exit 0"

start_program saver_mouse /s
id=$(wait_for_window '^Quorvane – Mirewing$' 120)
[ -n "$id" ] || fail "/s: no screensaver window appeared"
sleep 1.5
kill -0 $RUNNER 2>/dev/null || fail "/s ended before any input"
xdotool mousemove_relative 40 30
finish_program saver_mouse
pass "/s ends when the mouse moves by more than 12 pixels"

# The preview: a stand-in control panel hands over its 320x240 window; the program fills it
# with a child window and ends with exit 0 once that window is gone.
x86_64-w64-mingw32-g++-posix -O2 -mwindows -static -o "$E2E_WORK/preview_host.exe" \
    "$SOURCE_DIR/tests/fixtures/preview_host.cpp" || fail "could not build the preview host"
rm -f "$E2E_WORK/preview.txt"
rc=0
wine_run 120 "$E2E_WORK/preview_host.exe" "$(winepath -w "$WIN_BIN/mirewing.scr")" 4 >"$E2E_WORK/preview.out" 2>&1 || rc=$?
[ "$(cat "$E2E_WORK/preview.txt" 2>/dev/null)" = "Mirewing 320x240" ] \
    || fail "/p: the parent's child window is '$(cat "$E2E_WORK/preview.txt" 2>/dev/null)', not the 320x240 Mirewing window"
[ "$rc" = 0 ] || fail "/p: exit code $rc after the parent window closed (99: the program did not end)"
pass "/p fills the parent's client area and ends with exit 0 when the parent closes"
