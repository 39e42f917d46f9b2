# The Linux program as a display mode of the X11 screensaver host: what cmake --install puts in
# place, bad window ids, drawing into a window the test makes (and ending when it goes away), and
# the real host under Xvfb, which starts the installed mode, shows it and ends it again.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"
for tool in xscreensaver xscreensaver-command desktop-file-validate xmllint xev setpriv; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
BUILD_DIR=$(dirname "$LINUX_BIN")

# The host refuses to start display modes as root, so it runs as an ordinary user, who must be
# able to read everything it uses: a folder of its own outside the (maybe private) work tree.
SAVER_USER=$(ordinary_user mirewing-e2e)
shared_folder saver
PIDS=()
finish() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    cleanup_display
    rm -rf "$SHARED"
}
trap finish EXIT

# as_user COMMAND...: runs the command as the ordinary user (or as ourselves when we are not
# root) with a clean environment. A subshell execs it through setpriv and env, which exec it in
# turn, so that a background run's $! is the command's own process.
exec_as_user() {
    local env=(env -i PATH="$SHARED/prefix/bin:/usr/bin:/bin" HOME="$SHARED/home" MESA_GL_VERSION_OVERRIDE=4.6)
    [ -z "${USER_DISPLAY:-}" ] || env+=(DISPLAY="$USER_DISPLAY")
    if [ -n "$SAVER_USER" ]; then
        exec setpriv --reuid="$SAVER_USER" --regid="$SAVER_USER" --init-groups "${env[@]}" "$@"
    fi
    exec "${env[@]}" "$@"
}
as_user() { (exec_as_user "$@"); }

# bright_share FILE: the share of pixels brighter than the black of an empty screen, in percent.
bright_share() { convert "$1" -colorspace gray -threshold 12% -format '%[fx:int(100*mean)]' info:; }

# --- Installation ---------------------------------------------------------------------------
cmake --install "$BUILD_DIR" --prefix "$SHARED/prefix" >"$E2E_WORK/install.out" || fail "cmake --install failed"
P="$SHARED/prefix"
for f in bin/mirewing share/xscreensaver/config/mirewing.xml share/applications/mirewing.desktop \
         share/icons/hicolor/48x48/apps/mirewing.png share/icons/hicolor/256x256/apps/mirewing.png; do
    [ -s "$P/$f" ] || fail "install left out $f"
done
[ -x "$P/bin/mirewing" ] || fail "the installed program is not executable"
[ "$(readlink -f "$P/libexec/xscreensaver/mirewing")" = "$(readlink -f "$P/bin/mirewing")" ] \
    || fail "the display mode in libexec/xscreensaver does not lead to the program"
[ "$(identify -format '%wx%h' "$P/share/icons/hicolor/256x256/apps/mirewing.png")" = 256x256 ] \
    || fail "the 256x256 icon has another size"
desktop-file-validate "$P/share/applications/mirewing.desktop" || fail "desktop entry rejected"
grep -qx 'Exec=mirewing --windowed' "$P/share/applications/mirewing.desktop" || fail "desktop entry starts no window"
xmllint --noout "$P/share/xscreensaver/config/mirewing.xml" || fail "the mode's description is no XML"
# Every option the host's dialog can add is a word the program takes.
args=$(xmllint --xpath '//@arg-set' "$P/share/xscreensaver/config/mirewing.xml" | grep -o '"[^"]*"' | tr -d '"')
[ -n "$args" ] || fail "the description offers no options"
while read -r word value; do
    case "$word" in
        --quality) [[ "$value" =~ ^[0-4]$ ]] || fail "quality $value" ;;
        --speed) [[ "$value" =~ ^[0-9.]+$ ]] || fail "speed $value" ;;
        --monitors) [[ "$value" =~ ^(black|panorama)$ ]] || fail "monitors $value" ;;
        --music | --clock | --fps | --sync | --calm) [ -z "$value" ] || fail "$word takes no value" ;;
        *) fail "the description names $word, which the program does not take" ;;
    esac
done <<<"$args"
pass "cmake --install puts program, display mode, description, desktop entry and icons in place"

# --- Bad window ids ---------------------------------------------------------------------------
# expect_refusal NAME PATTERN COMMAND...: exit code 1 and exactly one line on standard error.
expect_refusal() {
    local name=$1 pattern=$2 rc
    shift 2
    set +e
    "$@" >"$E2E_WORK/$name.out" 2>"$E2E_WORK/$name.err"
    rc=$?
    set -e
    [ "$rc" = 1 ] || fail "$name: exit code $rc, not 1 ($(cat "$E2E_WORK/$name.err"))"
    [ "$(wc -l <"$E2E_WORK/$name.err")" = 1 ] || fail "$name: not one line: $(cat "$E2E_WORK/$name.err")"
    grep -qE "$pattern" "$E2E_WORK/$name.err" || fail "$name: unexpected text: $(cat "$E2E_WORK/$name.err")"
}
export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" MESA_GL_VERSION_OVERRIDE=4.6
expect_refusal garbage_env '^Quorvane Mirewing: Keine Fensterkennung in XSCREENSAVER_WINDOW: "0xzz;rm"$' \
    env XSCREENSAVER_WINDOW='0xzz;rm' "$LINUX_BIN" --root
expect_refusal garbage_word '^Quorvane Mirewing: Keine Fensterkennung in -window-id: "fenster"$' \
    "$LINUX_BIN" -window-id fenster
expect_refusal no_display '^Quorvane Mirewing: Keine Verbindung zum X-Server\.$' env -u DISPLAY "$LINUX_BIN" -root
start_xvfb
trap finish EXIT
expect_refusal missing_window '^Quorvane Mirewing: Das Fenster 0x7fffff0 gibt es nicht\.$' \
    "$LINUX_BIN" -window-id 0x7fffff0
pass "a garbage id, no display and a missing window: one line on standard error, exit code 1"

# --- A window the test makes ------------------------------------------------------------------
xev -geometry 480x270+100+50 -name mirewing-host-test >/dev/null 2>&1 &
xev_pid=$!
PIDS+=("$xev_pid")
wid=$(wait_for_window mirewing-host-test 10)
[ -n "$wid" ] || fail "the test's window did not appear"
"$LINUX_BIN" -window-id "$(printf '0x%x' "$wid")" "${SMALL_FRAMES[@]}" --nomusic -fps \
    >"$E2E_WORK/window.out" 2>"$E2E_WORK/window.err" &
pid=$!
PIDS+=("$pid")
# Inside the window, away from the small square xev keeps in its corner.
pixel=$(wait_for_picture "$E2E_WORK/window.png" 400 250 60)
[ "$pixel" -gt 30 ] || fail "nothing drawn into the window (brightness $pixel)"
outside=$(convert "$E2E_WORK/window.png" -format '%[fx:int(255*(r+g+b))]' -crop 1x1+700+150 info:)
[ "$outside" -le 30 ] || fail "drawn outside the window (brightness $outside at 700,150)"
# The window grows: the picture follows it.
xdotool windowsize "$wid" 720 270
grown=0
for _ in $(seq 1 40); do
    screenshot "$E2E_WORK/grown.png"
    grown=$(convert "$E2E_WORK/grown.png" -format '%[fx:int(255*(r+g+b))]' -crop 1x1+780+250 info:)
    [ "$grown" -gt 30 ] && break
    sleep 0.5
done
[ "$grown" -gt 30 ] || fail "the picture did not follow the window's new size (brightness $grown)"
# A window inside another, as the preview pane of the host's settings dialog is: xev's own small
# square. There the preview's rules hold, level 1 whatever the command line asks.
inner=$(xwininfo -children -id "$wid" | grep -oE '^ +0x[0-9a-f]+' | head -n 1 | tr -d ' ')
[ -n "$inner" ] || fail "xev's window has no inner window"
"$LINUX_BIN" -window-id "$inner" --quality 0 -fps >"$E2E_WORK/inner.out" 2>"$E2E_WORK/inner.err" &
inner_pid=$!
PIDS+=("$inner_pid")
# The second program starts from nothing (shaders, world) beside the first: on a loaded machine
# that alone has taken more than 30 s.
for _ in $(seq 1 240); do
    grep -q '^Bildrate' "$E2E_WORK/window.out" && grep -q '^Bildrate' "$E2E_WORK/inner.out" && break
    sleep 0.5
done
grep -qE '^Bildrate [0-9.]+/s, Stufe Niedrig, 50 x 50$' "$E2E_WORK/inner.out" \
    || fail "a window inside another is not run as a preview: $(cat "$E2E_WORK/inner.out" "$E2E_WORK/inner.err")"
grep -qE '^Bildrate [0-9.]+/s, Stufe Minimal, 720 x 270$' "$E2E_WORK/window.out" \
    || fail "-fps printed no frame rate: $(cat "$E2E_WORK/window.out")"
kill "$xev_pid"
wait_for_exit "$pid" 10 || fail "the program kept running after its window was destroyed"
set +e
wait "$pid"
rc=$?
set -e
[ "$rc" = 0 ] || fail "exit code $rc after the window was destroyed"
[ ! -s "$E2E_WORK/window.err" ] || fail "error output after the window was destroyed: $(cat "$E2E_WORK/window.err")"
wait_for_exit "$inner_pid" 10 || fail "the preview kept running after its window was destroyed"
[ ! -s "$E2E_WORK/inner.err" ] || fail "error output of the preview: $(cat "$E2E_WORK/inner.err")"
pass "-window-id draws into the window, follows its size, -fps prints the rate; a window inside another gets level 1; their end ends the runs quietly"
cleanup_display
XVFB_PID=""

# The display itself goes away (the session ends) while frames are drawn on the root window.
start_xvfb
trap finish EXIT
"$LINUX_BIN" -root "${SMALL_FRAMES[@]}" --nomusic >"$E2E_WORK/root.out" 2>"$E2E_WORK/root.err" &
pid=$!
PIDS+=("$pid")
pixel=$(wait_for_picture "$E2E_WORK/root.png" 960 540 60)
[ "$pixel" -gt 30 ] || fail "nothing drawn on the root window (brightness $pixel)"
cleanup_display
XVFB_PID=""
wait_for_exit "$pid" 10 || fail "the program kept running after its display went away"
set +e
wait "$pid"
rc=$?
set -e
[ "$rc" = 0 ] || fail "exit code $rc after the display went away"
[ ! -s "$E2E_WORK/root.err" ] || fail "error output after the display went away: $(cat "$E2E_WORK/root.err")"
pass "-root draws on the screen; a display that goes away ends the run quietly"

# --- The real host, on two screens -----------------------------------------------------------
# The host runs one instance per screen. Each must work alone: both draw, only one plays the
# music, and the cache they both write holds no half-written or stray files.
mkdir -p "$SHARED/home"
cat >"$SHARED/home/.xscreensaver" <<'EOF'
timeout:	1:00:00
lock:		False
splash:		False
fade:		False
unfade:		False
dpmsEnabled:	False
mode:		one
selected:	0
programs:	\
  GL: mirewing --root --quality 0 --scale 0.1 --music	\n\

EOF
cat >"$SHARED/home/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$SHARED/home/sound.raw"
    format "raw"
}
EOF
[ -z "$SAVER_USER" ] || chown -R "$SAVER_USER:" "$SHARED/home"

fifo="$SHARED/xvfb.displayfd"
mkfifo "$fifo"
(exec_as_user Xvfb -displayfd 9 -screen 0 640x360x24 -screen 1 640x360x24 -nolisten tcp -noreset 9>"$fifo" >/dev/null 2>&1) &
PIDS+=("$!")
n=$(timeout 20 head -n 1 "$fifo" || true)
[ -n "$n" ] || fail "Xvfb did not start for the host's user"
USER_DISPLAY=":$n"
(exec_as_user xscreensaver --no-splash --log "$SHARED/home/host.log" >/dev/null 2>&1) &
host_pid=$!
PIDS+=("$host_pid")
up=""
for _ in $(seq 1 50); do
    as_user xscreensaver-command -time >/dev/null 2>&1 && { up=1; break; }
    sleep 0.2
done
[ -n "$up" ] || fail "the host did not start: $(tail -n 20 "$SHARED/home/host.log" 2>/dev/null)"
as_user xscreensaver-command -activate >/dev/null || fail "the host refused to activate"

# both_bright: true when the two screens' shares of bright pixels ("$shares") are above half.
both_bright() { [[ "$shares" =~ ^([0-9]+)\ ([0-9]+)\ $ ]] && [ "${BASH_REMATCH[1]}" -gt 50 ] && [ "${BASH_REMATCH[2]}" -gt 50 ]; }
shares=""
modes=()
for _ in $(seq 1 120); do
    mapfile -t modes < <(pgrep -u "${SAVER_USER:-$(id -u)}" -x mirewing || true)
    shares=""
    for screen in 0 1; do
        DISPLAY="$USER_DISPLAY.$screen" import -window root "$E2E_WORK/host$screen.png" 2>/dev/null \
            && shares+="$(bright_share "$E2E_WORK/host$screen.png") "
    done
    [ "${#modes[@]}" = 2 ] && both_bright && break
    sleep 1
done
cp "$SHARED/home/host.log" "$E2E_WORK/host.log" 2>/dev/null || true
[ "${#modes[@]}" = 2 ] || fail "the host runs ${#modes[@]} instances of mirewing, not one per screen: $(tail -n 20 "$E2E_WORK/host.log")"
both_bright || fail "the screens do not both show the flight (bright pixels in percent: $shares), see $E2E_WORK/host0.png"
pass "the host runs the installed mode on each screen's root window (bright pixels in percent: $shares)"

# The modes show the start picture while their shaders build; the music starts after that.
cache="$SHARED/home/.cache/mirewing"
inode=""
for _ in $(seq 1 240); do
    inode=$(stat -c %i "$cache/music.lock" 2>/dev/null || true)
    [ -n "$inode" ] && grep -qE "FLOCK .*:$inode " /proc/locks && break
    sleep 0.5
done
[ -n "$inode" ] || fail "no instance claimed the music"
holders=$(grep -cE "FLOCK .*:$inode " /proc/locks || true)
[ "$holders" = 1 ] || fail "$holders instances hold the music"
size1=$(stat -c %s "$SHARED/home/sound.raw" 2>/dev/null || echo 0)
sleep 2
size2=$(stat -c %s "$SHARED/home/sound.raw" 2>/dev/null || echo 0)
[ "$size2" -gt "$size1" ] || fail "no music is played (the sound file stays at $size2 bytes)"
for _ in $(seq 1 120); do
    [ "$(ls -A "$cache" | sort | tr '\n' ' ')" = "music.lock shaders.bin " ] && break
    sleep 0.5
done
[ "$(ls -A "$cache" | sort | tr '\n' ' ')" = "music.lock shaders.bin " ] \
    || fail "the shared cache holds more than the lock and the shaders: $(ls -A "$cache")"
pass "one instance plays the music; both wrote the shader cache without leaving stray files"

# The host's graphics process ends the modes once it has the daemon's word; on a loaded machine
# that word can be late (seen once: 27 s with the log silent meanwhile). The modes themselves
# must be gone within a few seconds of the host asking, which its log tells.
as_user xscreensaver-command -deactivate >/dev/null || fail "the host refused to deactivate"
start=$(date +%s)
for pid in "${modes[@]}"; do
    wait_for_exit "$pid" 5 && continue
    for _ in $(seq 1 60); do
        grep -q "killing pid $pid " "$SHARED/home/host.log" && break
        sleep 1
    done
    grep -q "killing pid $pid " "$SHARED/home/host.log" || fail "the host never asked mirewing ($pid) to end"
    wait_for_exit "$pid" 5 || fail "mirewing ($pid) still runs 5 s after the host asked it to end"
done
pass "deactivating the host ends both instances (after $(($(date +%s) - start)) s)"

kill "$host_pid"
wait_for_exit "$host_pid" 10 || fail "the host did not end"
for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
if [ -n "$SAVER_USER" ]; then
    left=""
    for _ in $(seq 1 50); do
        left=$(pgrep -u "$SAVER_USER" -a || true)
        [ -z "$left" ] && break
        sleep 0.1
    done
    [ -z "$left" ] || fail "still running after the test: $left"
fi
pass "nothing is left running"
