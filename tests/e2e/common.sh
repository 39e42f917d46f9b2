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

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

XVFB_PID=""
cleanup_display() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true; }

# Starts Xvfb on a free display number and exports DISPLAY.
start_xvfb() {
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$n"
        for _ in $(seq 1 50); do
            xdpyinfo >/dev/null 2>&1 && { trap cleanup_display EXIT; return 0; }
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null || true
    done
    fail "could not start Xvfb"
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

# Ends every process of our Wine prefix (a message box would otherwise wait for a click).
wine_stop() { WINEPREFIX="$WINE_PREFIX_DIR" wineserver -k 2>/dev/null || true; }

# Runs a command with a time limit; prints its exit code (124 on time-out).
run_limited() {
    local limit=$1; shift
    set +e
    timeout --kill-after=5 "$limit" "$@"
    local rc=$?
    set -e
    return $rc
}

# Saves the whole screen as a picture to look at afterwards.
screenshot() { import -window root "$1" 2>/dev/null || xwd -root -silent | convert xwd:- "$1"; }
