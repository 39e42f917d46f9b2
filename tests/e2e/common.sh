# Shared helpers of the end-to-end scripts: a private X server, a Wine prefix inside the build
# folder, and small assertions. Sourced, never run on its own.
set -euo pipefail

: "${SOURCE_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
: "${LINUX_BIN:=$SOURCE_DIR/build/linux/mirewing}"
: "${WINDOWS_BIN_DIR:=$SOURCE_DIR/build/windows}"
: "${E2E_WORK:=$(mktemp -d /tmp/mirewing-e2e.XXXXXX)}"
mkdir -p "$E2E_WORK"
# One Wine prefix for all scripts of a build folder: its first start takes 10-20 s.
: "${WINE_PREFIX_DIR:=$(dirname "$E2E_WORK")/wineprefix}"
# The scripts draw on their own X server; run from a Wayland desktop, the program would open its
# windows on that desktop instead. The Wayland script starts a compositor of its own.
unset WAYLAND_DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# ordinary_user NAME: prints the name of an ordinary user for what refuses to run as root (the
# screensaver host's display modes, the compositor), made when missing; prints nothing when we are
# not root, so that such a run stays our own.
ordinary_user() {
    [ "$(id -u)" = 0 ] || return 0
    id "$1" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$1"
    echo "$1"
}

# shared_folder TAG: SHARED becomes a new folder outside the (maybe private) work tree that an
# ordinary user can read.
shared_folder() {
    SHARED=$(mktemp -d "/tmp/mirewing-$1.XXXXXX")
    chmod 755 "$SHARED"
}

XVFB_PID=""
RIG_PID=""
# Ends the private X server, whichever kind the script started.
cleanup_display() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "$RIG_PID" ] && kill "$RIG_PID" 2>/dev/null || true
}

# Starts a private Xvfb and exports DISPLAY. The server picks a free display number itself and
# tells it through a pipe: two test runs side by side (two clones, two build folders) must never
# share or kill each other's display, which choosing a number by its lock file cannot promise.
# -noreset: by default the server resets itself whenever its last client leaves, and a client
# connecting during that reset is refused or cut off ("X connection broken"); between two runs of
# the program there is often no client left. -s 0: the server's own screen saver would blank the
# screen after ten minutes without input, and the program pauses while the screen is blank. An argument WxH sets another screen size.
start_xvfb() {
    local fifo="$E2E_WORK/xvfb.displayfd" n="" attempt size=${1:-1920x1080}
    for attempt in 1 2 3; do
        rm -f "$fifo"
        mkfifo "$fifo"
        Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp -noreset -s 0 9>"$fifo" >/dev/null 2>&1 &
        XVFB_PID=$!
        n=$(timeout 20 head -n 1 "$fifo" || true)
        rm -f "$fifo"
        if [ -n "$n" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
            export DISPLAY=":$n"
            for _ in $(seq 1 50); do
                xdpyinfo >/dev/null 2>&1 && { trap cleanup_display EXIT; return 0; }
                sleep 0.1
            done
        fi
        kill "$XVFB_PID" 2>/dev/null || true
    done
    fail "could not start Xvfb"
}

# start_monitor_rig MONITOR...: an X server of the dummy video driver laid out as a desktop of
# several monitors, one per argument WxH[@HZ]+X+Y[:WMMxHMM] (the first is the primary; the
# physical size in millimetres is optional), as RandR reports them to programs (Xvfb has one
# screen of one monitor). Exports DISPLAY; cleanup_display ends the server. Exits 77 (skipped) where
# the driver is not installed or this user may not start an X server with a config of its own.
start_monitor_rig() {
    local rig="$E2E_WORK/rig" n="" attempt
    [ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] || { echo "SKIP: no xserver-xorg-video-dummy"; exit 77; }
    [ "$(id -u)" = 0 ] || { echo "SKIP: the dummy X server needs root for its own config"; exit 77; }
    mkdir -p "$rig"
    # No input devices (tests drive input through XTEST), no blanking, no power saving, and room
    # for a virtual screen that holds the whole layout.
    cat >"$rig/xorg.conf" <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
    Option "BlankTime" "0"
    Option "StandbyTime" "0"
    Option "SuspendTime" "0"
    Option "OffTime" "0"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 512000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 8192 4096
    EndSubSection
EndSection
CONF
    local fifo="$rig/displayfd"
    for attempt in 1 2 3; do
        rm -f "$fifo"
        mkfifo "$fifo"
        Xorg -displayfd 9 -config "$rig/xorg.conf" -logfile "$rig/xorg.log" -noreset -nolisten tcp -s 0 9>"$fifo" \
            >"$rig/xorg.out" 2>&1 &
        RIG_PID=$!
        n=$(timeout 30 head -n 1 "$fifo" || true)
        rm -f "$fifo"
        if [ -n "$n" ] && kill -0 "$RIG_PID" 2>/dev/null; then
            export DISPLAY=":$n"
            break
        fi
        kill "$RIG_PID" 2>/dev/null || true
        RIG_PID=""
    done
    [ -n "$RIG_PID" ] || fail "could not start the dummy X server: $(tail -n 5 "$rig/xorg.out")"
    trap cleanup_display EXIT
    # Each monitor an output of its own with a mode of its size and rate (reduced blanking).
    local i=0 monitor size rate pos mm w h x y name clock
    for monitor in "$@"; do
        size=${monitor%%[@+]*}
        w=${size%x*}
        h=${size#*x}
        rate=60
        [[ "$monitor" == *@* ]] && rate=$(echo "$monitor" | sed -E 's/.*@([0-9]+).*/\1/')
        pos=$(echo "$monitor" | sed -E 's/^[^+]*\+([0-9]+)\+([0-9]+).*/\1 \2/')
        x=${pos% *}
        y=${pos#* }
        name="${w}x${h}_$rate"
        clock=$(echo "scale=2; ($w + 160) * ($h + 40) * $rate / 1000000" | bc)
        xrandr --newmode "$name" "$clock" "$w" $((w + 48)) $((w + 80)) $((w + 160)) "$h" $((h + 3)) $((h + 8)) $((h + 40)) \
            +hsync -vsync 2>/dev/null || true
        xrandr --addmode "DUMMY$i" "$name" || fail "rig: mode $name on DUMMY$i"
        xrandr --output "DUMMY$i" --mode "$name" --pos "${x}x$y" $([ $i = 0 ] && echo --primary) \
            || fail "rig: DUMMY$i at $x,$y"
        if [[ "$monitor" == *:* ]]; then
            mm=${monitor##*:}
            xrandr --output "DUMMY$i" --set WIDTH_MM "${mm%x*}" --set HEIGHT_MM "${mm#*x}" || fail "rig: size of DUMMY$i"
        fi
        i=$((i + 1))
    done
    # The driver reports an output as connected only from the next probe on, and programs that
    # ask without probing (Wine does) would otherwise see the first monitor alone.
    xrandr --query >/dev/null || fail "rig: probe"
    xdpyinfo >/dev/null 2>&1 || fail "the dummy X server does not answer"
}

# Prepares the Wine prefix (needs DISPLAY) and exports what every Wine run needs.
wine_setup() {
    export WINEPREFIX="$WINE_PREFIX_DIR" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w || true
    fi
}

# Ends every process of our Wine prefix (a message box would otherwise wait for a click) and
# waits until its server is gone: a Wine start that meets a server still shutting down can hang,
# which the next script would see as a program that never opens its window.
wine_stop() {
    WINEPREFIX="$WINE_PREFIX_DIR" wineserver -k 2>/dev/null || true
    WINEPREFIX="$WINE_PREFIX_DIR" timeout 30 wineserver -w 2>/dev/null || true
}

# Prints what helps to understand a run that did not show its window: the visible windows and
# the program's console output so far.
describe_display() {
    echo "visible windows:" >&2
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
        echo "  $w '$(xdotool getwindowname "$w" 2>/dev/null || true)'" >&2
    done
    [ -z "${1:-}" ] || { echo "output of the run:" >&2; tail -n 30 "$1" >&2 || true; }
}

# Runs a command with a time limit; prints its exit code (124 on time-out).
run_limited() {
    local limit=$1; shift
    set +e
    timeout --kill-after=5 "$limit" "$@"
    local rc=$?
    set -e
    return $rc
}

# limited KB COMMAND...: the command under a file-size limit of KB kilobytes whose signal is
# ignored, so that writes beyond it fail with EFBIG instead of ending the process. Only the soft
# limit: a process may raise it again without privileges (prlimit), as the fault tests do.
limited() {
    local blocks=$1
    shift
    (trap '' XFSZ; ulimit -S -f "$blocks"; exec "$@")
}

# Saves the whole screen as a picture to look at afterwards.
screenshot() { import -window root "$1" 2>/dev/null || xwd -root -silent | convert xwd:- "$1"; }

# Software rendering (llvmpipe) draws the full terrain at seconds per frame: runs that only need
# frames to happen use the lowest quality at a tenth of the size.
SMALL_FRAMES=(--quality 0 --scale 0.1)

# wait_for_picture FILE X Y SECONDS: screenshots into FILE until no window's title says that it
# is still preparing and the pixel at X,Y is brighter than the black of an empty screen (the
# first frame waits for the shaders and the first heightmap); prints the last brightness.
wait_for_picture() {
    local file=$1 x=$2 y=$3 limit=$4 pixel=0 i
    for i in $(seq 1 "$limit"); do
        # The start picture that stands while the shaders build is not yet the flight.
        if [ -n "$(xdotool search --name 'wird vorbereitet' 2>/dev/null || true)" ]; then
            sleep 1
            continue
        fi
        screenshot "$file"
        pixel=$(convert "$file" -format '%[fx:int(255*(r+g+b))]' -crop "1x1+$x+$y" info:)
        [ "$pixel" -gt 30 ] && break
        sleep 1
    done
    echo "$pixel"
}

# The Windows program runs from a copy in the work folder (the build folder stays clean), with
# LOCALAPPDATA inside the work folder. Wine gives every new process the prefix's own
# LOCALAPPDATA, so cmd sets it right before it starts the program.
WIN_BIN=""
WIN_APPDATA=""
wine_prepare_copy() {
    if [ ! -f "$WINDOWS_BIN_DIR/mirewing.exe" ]; then
        echo "SKIP: no $WINDOWS_BIN_DIR/mirewing.exe (cmake --preset windows && cmake --build --preset windows)"
        exit 77
    fi
    case "$E2E_WORK" in *" "*) fail "the work folder path must not contain spaces: $E2E_WORK" ;; esac
    WIN_BIN="$E2E_WORK/bin"
    WIN_APPDATA="$E2E_WORK/appdata"
    rm -rf "$WIN_BIN" "$WIN_APPDATA"
    mkdir -p "$WIN_BIN" "$WIN_APPDATA"
    cp "$WINDOWS_BIN_DIR/mirewing.exe" "$WINDOWS_BIN_DIR/mirewing.scr" "$WIN_BIN/"
}

# wine_run LIMIT PROGRAM ARGS...: runs the copy with the work folder's LOCALAPPDATA; the exit
# code is the program's (124 on time-out).
wine_run() {
    local limit=$1 program=$2
    shift 2
    run_limited "$limit" wine cmd /c "set LOCALAPPDATA=$(winepath -w "$WIN_APPDATA")&& $(winepath -w "$program") $*"
}

# wait_for_window NAME_REGEX SECONDS: prints the id of the first visible window with that name.
wait_for_window() {
    local id="" i
    for i in $(seq 1 $(($2 * 10))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no visible window named '$1' after $2 s" >&2; describe_display; }
    echo "$id"
}

# wait_for_exit PID SECONDS: true when the process ended in time.
wait_for_exit() {
    local i
    for i in $(seq 1 $(($2 * 10))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# file_backed_alsa RAW: makes ALSA's default device (for this HOME) write what it plays into RAW,
# raw 16-bit stereo at 44.1 kHz with no clock of its own; this machine has no sound card. A device
# opened again (the program lets it go while muted or paused) writes RAW.0001, RAW.0002 ...
file_backed_alsa() {
    cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$1"
    format "raw"
    truncate false
}
EOF
}

# played_files RAW: what a file-backed device played, every opening of it in order.
played_files() {
    local f
    [ -e "$1" ] && echo "$1"
    for f in "$1".[0-9][0-9][0-9][0-9]; do [ -e "$f" ] && echo "$f"; done
    return 0
}

# fake_power_supply: runs the calling script again inside a mount namespace of its own (a user
# namespace too when not root) in which fake power-supply files lie over /sys/class/power_supply:
# a mains supply and a system battery, on mains at first; on_battery and on_mains switch them
# while programs run. Both builds read them: Wine reports its power status from these files.
fake_power_supply() {
    if [ -z "${POWER_NAMESPACE:-}" ]; then
        local flags=(-m)
        [ "$(id -u)" = 0 ] || flags=(-r -m)
        exec unshare "${flags[@]}" --propagation private env POWER_NAMESPACE=1 E2E_WORK="$E2E_WORK" bash "$0"
    fi
    POWER_SUPPLY="$E2E_WORK/power_supply"
    rm -rf "$POWER_SUPPLY"
    mkdir -p "$POWER_SUPPLY/AC" "$POWER_SUPPLY/BAT0"
    echo Mains >"$POWER_SUPPLY/AC/type"
    echo Battery >"$POWER_SUPPLY/BAT0/type"
    echo System >"$POWER_SUPPLY/BAT0/scope"
    echo 80 >"$POWER_SUPPLY/BAT0/capacity"
    on_mains
    mount --bind "$POWER_SUPPLY" /sys/class/power_supply || fail "could not bind the fake power supply"
}
on_mains() { echo 1 >"$POWER_SUPPLY/AC/online"; echo Charging >"$POWER_SUPPLY/BAT0/status"; }
on_battery() { echo 0 >"$POWER_SUPPLY/AC/online"; echo Discharging >"$POWER_SUPPLY/BAT0/status"; }

# wait_for_log LOG REGEX SECONDS: true once a line of the log matches.
wait_for_log() {
    local i
    for i in $(seq 1 $(($3 * 10))); do
        grep -qE "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# stats_time LOG: the simulated seconds of the last periodic line of a stats.log.
stats_time() { grep -E '^t= +[0-9.]+s fps=' "$1" | tail -n 1 | sed -E 's/^t= +([0-9.]+)s.*/\1/'; }
# stats_lines LOG: how many periodic lines the stats.log has.
stats_lines() { grep -cE '^t= +[0-9.]+s fps=' "$1" || true; }

# psnr_crop A GEOMETRY_A B GEOMETRY_B: PSNR in dB between a region of picture A and one of B
# (WxH+X+Y each; "inf" for identical regions).
psnr_crop() {
    local dir
    dir=$(mktemp -d "$E2E_WORK/crop.XXXXXX")
    convert "$1" -crop "$2" +repage "$dir/a.png"
    convert "$3" -crop "$4" +repage "$dir/b.png"
    compare -metric PSNR "$dir/a.png" "$dir/b.png" null: 2>&1 || true
    rm -rf "$dir"
}

# at_least VALUE LIMIT: a PSNR (or "inf") at or above the limit.
at_least() { [ "$1" = inf ] || (( $(echo "$1 >= $2" | bc) )); }

# check_seams SCREEN WIDE LIMIT "NAME WxH+X+Y WX WY" ...: for every monitor (its place on the
# screenshot, and where its part lies in the wide picture), the monitor as a whole and a band of
# 16 pixels along each of its vertical edges that meets a neighbour ("l", "r" or "lr" after the
# place) must match the wide picture with a PSNR of at least LIMIT dB. Prints one line per monitor.
check_seams() {
    local screen=$1 wide=$2 limit=$3 entry name geometry wx wy sides w h x y p line
    shift 3
    for entry in "$@"; do
        read -r name geometry wx wy sides <<<"$entry"
        w=${geometry%%x*}
        h=$(echo "$geometry" | sed -E 's/^[0-9]+x([0-9]+).*/\1/')
        x=$(echo "$geometry" | sed -E 's/^[^+]*\+([0-9]+)\+.*/\1/')
        y=${geometry##*+}
        p=$(psnr_crop "$screen" "$geometry" "$wide" "${w}x$h+$wx+$wy")
        at_least "$p" "$limit" || fail "$name: PSNR $p dB against the wide picture"
        line="$name: $p dB"
        if [[ "$sides" == *l* ]]; then
            p=$(psnr_crop "$screen" "16x$h+$x+$y" "$wide" "16x$h+$wx+$wy")
            at_least "$p" "$limit" || fail "$name: PSNR $p dB along its left seam"
            line="$line, left seam $p dB"
        fi
        if [[ "$sides" == *r* ]]; then
            p=$(psnr_crop "$screen" "16x$h+$((x + w - 16))+$y" "$wide" "16x$h+$((wx + w - 16))+$wy")
            at_least "$p" "$limit" || fail "$name: PSNR $p dB along its right seam"
            line="$line, right seam $p dB"
        fi
        echo "$line"
    done
}
