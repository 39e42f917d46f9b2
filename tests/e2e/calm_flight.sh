# The calm flight's switch: "--calm", the settings key calm (1, 0, or auto to follow the system)
# and the system's wish for reduced motion, read once at start: on Linux the environment's word
# (MIREWING_REDUCED_MOTION), GNOME's animations setting through gsettings and the desktop portal
# through gdbus (stand-in tools on the PATH answer as the real ones would); on Windows (the build
# under Wine) the client-area animations, switched off by a small program in another process.
# A run in the calm flight says so in stats.log.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
export MESA_GL_VERSION_OVERRIDE=4.6
unset DISPLAY MIREWING_REDUCED_MOTION DBUS_SESSION_BUS_ADDRESS
rm -rf "$XDG_CONFIG_HOME" "$HOME" "$E2E_WORK/tools"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/mirewing" "$E2E_WORK/tools"
settings="$XDG_CONFIG_HOME/mirewing/settings.ini"
log="$XDG_CONFIG_HOME/mirewing/stats.log"
FROM_SYSTEM='Ruhiger Flug (die Systemeinstellung wuenscht weniger Bewegung)'
CHOSEN='    Ruhiger Flug'$'\r'

# Stand-ins for the desktop's tools: each prints what it is told in a file and exits as told.
for tool in gsettings gdbus; do
    cat >"$E2E_WORK/tools/$tool" <<TOOL
#!/bin/sh
echo "\$*" >>"$E2E_WORK/tools/$tool.asked"
[ -f "$E2E_WORK/tools/$tool.answer" ] || exit 1
cat "$E2E_WORK/tools/$tool.answer"
TOOL
    chmod +x "$E2E_WORK/tools/$tool"
done
answer() { rm -f "$E2E_WORK/tools/"*.answer "$E2E_WORK/tools/"*.asked; for a in "$@"; do echo "${a#*=}" >"$E2E_WORK/tools/${a%%=*}.answer"; done; }

# calm_run EXPECTED [WORDS...]: EXPECTED is "system", "chosen" or "none".
calm_run() {
    local expected=$1
    shift
    rm -f "$log"
    run_limited 300 "$LINUX_BIN" --hidden --stats --nomusic "${SMALL_FRAMES[@]}" --duration 0.2 "$@" \
        >"$E2E_WORK/run.out" 2>&1 || fail "run exit $? ($*): $(cat "$E2E_WORK/run.out")"
    local got=none
    grep -qF "$FROM_SYSTEM" "$log" && got=system
    grep -qxF "$CHOSEN" "$log" && got=chosen
    [ "$got" = "$expected" ] || fail "expected $expected, got $got ($*, settings: $(tr '\r\n' '  ' <"$settings" 2>/dev/null))"
}

PATH="$E2E_WORK/tools:$PATH"
rm -f "$settings"
answer
MIREWING_REDUCED_MOTION=1 calm_run system
MIREWING_REDUCED_MOTION=0 calm_run none
MIREWING_REDUCED_MOTION=0 calm_run chosen --calm
[ ! -e "$E2E_WORK/tools/gsettings.asked" ] || fail "the environment's word was not enough: gsettings was asked"
pass "the environment's word for reduced motion, and --calm regardless"

answer gsettings=false
calm_run system
grep -qx 'get org.gnome.desktop.interface enable-animations' "$E2E_WORK/tools/gsettings.asked" \
    || fail "gsettings was asked: $(cat "$E2E_WORK/tools/gsettings.asked" 2>/dev/null)"
answer gsettings=true 'gdbus=(<uint32 1>,)'
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent calm_run none
[ ! -e "$E2E_WORK/tools/gdbus.asked" ] || fail "GNOME answered, yet the portal was asked"
pass "GNOME's animations setting: off asks for the calm flight, on does not (and then the portal is not asked)"

answer 'gdbus=(<uint32 1>,)'
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent calm_run system
grep -q 'org.freedesktop.appearance reduced-motion' "$E2E_WORK/tools/gdbus.asked" || fail "the portal was not asked"
answer 'gdbus=(<uint32 0>,)'
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent calm_run none
answer 'gdbus=(<uint32 1>,)'
calm_run none
[ ! -e "$E2E_WORK/tools/gdbus.asked" ] || fail "the portal was asked without a session bus"
pass "the desktop portal's reduced-motion setting, asked only on a session bus"

printf 'calm=0\r\n' >"$settings"
MIREWING_REDUCED_MOTION=1 calm_run none
printf 'calm=1\r\n' >"$settings"
MIREWING_REDUCED_MOTION=0 calm_run chosen
printf 'calm=auto\r\n' >"$settings"
MIREWING_REDUCED_MOTION=1 calm_run system
rm -f "$settings"
pass "calm=0 and calm=1 in settings.ini override the system, calm=auto follows it"

if [ ! -f "$WINDOWS_BIN_DIR/mirewing.exe" ] || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "SKIP: no Windows build or no MinGW-w64 (the Linux part passed)"
    exit 77
fi
wine_prepare_copy
start_xvfb
wine_setup
switch="$E2E_WORK/client_animation.exe"
x86_64-w64-mingw32-g++-posix -O2 -static -o "$switch" "$SOURCE_DIR/tests/fixtures/client_animation.cpp" -luser32 \
    || fail "could not build the animation switch"
trap 'wine_run 60 "$switch" on >/dev/null 2>&1 || true; wine_stop; cleanup_display' EXIT
wine_calm_run() {
    local expected=$1
    shift
    rm -f "$WIN_BIN/stats.log"
    MESA_GL_VERSION_OVERRIDE=4.6 wine_run 120 "$WIN_BIN/mirewing.exe" --hidden --stats --nomusic "${SMALL_FRAMES[@]}" \
        --duration 0.2 "$@" >"$E2E_WORK/wine.out" 2>&1 || fail "Windows run exit $? ($*): $(cat "$E2E_WORK/wine.out")"
    local got=none
    grep -qF "$FROM_SYSTEM" "$WIN_BIN/stats.log" && got=system
    grep -qxF "$CHOSEN" "$WIN_BIN/stats.log" && got=chosen
    [ "$got" = "$expected" ] || fail "Windows: expected $expected, got $got ($*)"
}
[ "$(wine_run 60 "$switch" off | tr -d '\r')" = aus ] || fail "the client-area animations could not be switched off"
# The setting holds in another process: the program reads it there.
[ "$(wine_run 60 "$switch" | tr -d '\r')" = aus ] || fail "Wine did not keep the switched-off animations for the next process"
wine_calm_run system
[ "$(wine_run 60 "$switch" on | tr -d '\r')" = an ] || fail "the client-area animations could not be switched on again"
wine_calm_run none
wine_calm_run chosen --calm
pass "Windows: client-area animations off ask for the calm flight, on do not, --calm regardless"
