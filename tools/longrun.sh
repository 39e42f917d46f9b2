#!/usr/bin/env bash
# tools/longrun.sh HOURS [linux|windows]
# tools/longrun.sh --summary [linux|windows]   (the summary line again, from a run's work folder)
#
# Flies the interactive program for HOURS of wall-clock time on a private Xvfb screen of 640x360
# (small frames: quality 0 at a tenth of the size), at the highest wheel speed (2.2) with the
# random viewer, at the lowest processor priority. Every minute it samples the process's
# resident memory and open file descriptors, and the program's own health line (frames, OpenGL
# errors from the driver's debug output, sound-device underruns, origin shifts; see
# app/modes/health_log.h), with the resident memory split into anonymous and file-backed pages. The
# samples go to build/longrun-<build>/samples.txt (or LONGRUN_WORK), with the process's memory map at
# minute 10 and at the end beside them (smaps-10.txt, smaps-end.txt); the last line printed is the
# summary:
#
#   longrun linux: hours=2.00 minutes=120 rss_mb_10min=... rss_mb_end=... rss_mb_range=...
#   growth_mb_per_hour=... growth_lsq_mb_per_hour=... fds_10min=... fds_end=... frames=...
#   gl_errors=0 underruns=0 audio=... origin_shifts=... exit=ok
#
# growth_mb_per_hour is the median slope between every two samples after minute 10 (robust against
# a minute's transient jump); growth_lsq_mb_per_hour the least-squares slope through them.
#
# The Windows build runs under Wine in a prefix of its own; its memory and descriptors are those
# of the Wine process that runs the program. "audio=0" in the summary says that no sound device
# could be opened (a machine without a sound card), so that the underrun count means nothing.
#
# A machine without a sound card gets a sound device that keeps real time from a private sound
# server: tools/unpack-sound-server.sh unpacks one into build/sound-server (or LONGRUN_SOUND_SERVER
# names another unpacked root, or "none"). The run then starts that server with a sink that plays
# into nothing at a sound card's pace and sends the program's sound there (ALSA's default device in
# the run's own home; Wine's PulseAudio driver for the Windows build), and the program runs at
# normal priority, as it would on a user's machine, instead of the lowest. The summary's
# "underruns" are the program's own count (ALSA's xruns on Linux; every buffer handed back before
# the next one was queued on Windows); for the Windows build "driver_underflows" adds how often
# the server found Wine's stream empty, which counts Wine's own lateness as well.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage="usage: tools/longrun.sh HOURS [linux|windows] | tools/longrun.sh --summary [linux|windows]"
# Prints the summary line from the work folder's samples and health lines.
summarize() {
    field() { tail -n 1 "$health" | tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { print $2 }'; }
    # Resident memory swings by several MB from minute to minute and now and then jumps by 20 MB
    # for a minute (the driver's transient buffers), so the growth is the median of the slopes
    # between every two samples after the first ten minutes, which such jumps do not tilt.
    local robust
    robust=$(awk '/^#/ { next }
        { m = $1; rss[m] = $2 / 1024.0; last = m }
        END {
            first = last >= 10 ? 10 : 1
            for (i = first; i <= last; i++) for (j = i + 1; j <= last; j++)
                if ((i in rss) && (j in rss)) print (rss[j] - rss[i]) / ((j - i) / 60.0)
        }' "$samples" | sort -g | awk '{ a[NR] = $1 }
        END { printf "%.2f", NR == 0 ? 0 : NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
    summary=$(awk -v hours="$hours" -v robust="$robust" '
        /^#/ { next }
        { m = $1; rss[m] = $2; fds[m] = $3; last = m }
        END {
            first = last >= 10 ? 10 : 1
            # The least-squares line through every sample after the first ten minutes, beside the
            # robust slope below.
            n = 0; sx = 0; sy = 0; sxx = 0; sxy = 0; lo = -1; hi = 0
            for (m = first; m <= last; m++) {
                if (!(m in rss)) continue
                x = m / 60.0; y = rss[m] / 1024.0
                n++; sx += x; sy += y; sxx += x * x; sxy += x * y
                if (lo < 0 || y < lo) lo = y
                if (y > hi) hi = y
            }
            slope = (n > 1 && n * sxx - sx * sx > 0) ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0
            printf "hours=%.2f minutes=%d rss_mb_10min=%.1f rss_mb_end=%.1f rss_mb_range=%.1f..%.1f growth_mb_per_hour=%s growth_lsq_mb_per_hour=%.2f fds_10min=%d fds_end=%d",
                   hours, last, rss[first] / 1024.0, rss[last] / 1024.0, lo, hi, robust, slope, fds[first], fds[last]
        }' "$samples")
    heap_10min=$(awk '$1 == 10' "$samples" | tr ' ' '\n' | awk -F= '$1 == "own_heap_kb" { print $2 }')
    local extra=""
    if [ -f "$work/sound-server.txt" ]; then
        # The minutes whose sample saw the underrun count rise, to set beside what else ran then.
        local rises
        rises=$(awk '!/^#/ { for (i = 4; i <= NF; i++) if ($i ~ /^underruns=/) { n = substr($i, 11) + 0; if (n > last) printf "%s%d", (out++ ? "," : ""), $1; last = n } }' "$samples")
        extra=" sound_server=yes underrun_minutes=${rises:--}"
        [ "$build" = windows ] && extra+=" driver_underflows=$(grep -c 'pulse_underflow_callback' "$work/console.txt" || true)"
    fi
    echo "longrun $build: $summary own_heap_kb_10min=${heap_10min:-?} own_heap_kb_end=$(field own_heap_kb) frames=$(field frames) gl_errors=$(field gl_errors) underruns=$(field underruns)" \
         "audio=$(field audio)$extra origin_shifts=$(field origin_shifts) exit=$exit_state"
}

# --summary prints the summary line again from a finished (or cut short) run's work folder.
if [ "${1:-}" = --summary ]; then
    build=${2:-linux}
    work="${LONGRUN_WORK:-$root/build/longrun-$build}"
    samples="$work/samples.txt"
    health="$work/health.txt"
    [ -s "$samples" ] || { echo "no samples in $work" >&2; exit 2; }
    hours=$(awk '!/^#/ { m = $1 } END { printf "%.2f", m / 60 }' "$samples")
    exit_state=from-samples
    summarize
    exit 0
fi

hours=${1:?$usage}
build=${2:-linux}
seconds=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }')
[ "$seconds" -ge 60 ] || { echo "at least a minute (0.02 hours)" >&2; exit 2; }

work="${LONGRUN_WORK:-$root/build/longrun-$build}"
rm -rf "$work"
mkdir -p "$work/home/.config" "$work/home/.cache" "$work/appdata"
samples="$work/samples.txt"
health="$work/health.txt"
: >"$samples"
: >"$health"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export MESA_GL_VERSION_OVERRIDE=4.6

xvfb_pid=""
program_pid=""
sound_pid=""
stop_all() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$sound_pid" ] && kill "$sound_pid" 2>/dev/null || true
    if [ "$build" = windows ]; then
        WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null || true
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_all EXIT

fifo="$work/displayfd"
mkfifo "$fifo"
# -s 0: without input the server would blank the screen after ten minutes, pausing the program.
Xvfb -displayfd 9 -screen 0 640x360x24 -nolisten tcp -noreset -s 0 9>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
display=$(timeout 20 head -n 1 "$fifo" || true)
rm -f "$fifo"
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

sound_root="${LONGRUN_SOUND_SERVER:-$root/build/sound-server}"
priority=(nice -n 19)
if [ "$sound_root" != none ] && [ -x "$sound_root/usr/bin/pulseaudio" ]; then
    modules=$(echo "$sound_root"/usr/lib/pulse-*/modules)
    alsa_plugins="$sound_root/usr/lib/x86_64-linux-gnu/alsa-lib"
    socket="$work/pulse.sock"
    LD_LIBRARY_PATH="$sound_root/usr/lib/x86_64-linux-gnu:$sound_root/usr/lib/x86_64-linux-gnu/pulseaudio:$modules" \
        XDG_RUNTIME_DIR="$work" "$sound_root/usr/bin/pulseaudio" -n --daemonize=no --exit-idle-time=-1 \
        --use-pid-file=no --disable-shm=yes --dl-search-path="$modules" --log-target=stderr \
        -L "module-null-sink sink_name=quiet rate=44100" \
        -L "module-native-protocol-unix socket=$socket auth-anonymous=1" >"$work/sound-server.txt" 2>&1 &
    sound_pid=$!
    for _ in $(seq 1 50); do [ -S "$socket" ] && break; sleep 0.2; done
    [ -S "$socket" ] || { echo "the sound server did not start:" >&2; tail -n 5 "$work/sound-server.txt" >&2; exit 1; }
    # handle_underrun: the plugin reports the server finding the stream empty as an xrun, which
    # it would otherwise keep to itself.
    cat >"$HOME/.asoundrc" <<ASOUND
pcm_type.pulse { lib "$alsa_plugins/libasound_module_pcm_pulse.so" }
ctl_type.pulse { lib "$alsa_plugins/libasound_module_ctl_pulse.so" }
pcm.!default { type pulse server "unix:$socket" handle_underrun true }
ctl.!default { type pulse server "unix:$socket" }
ASOUND
    export PULSE_SERVER="unix:$socket"
    priority=()
fi

options=(--quality 0 --scale 0.1 --speed 2.2 --mousefuzz)
case "$build" in
linux)
    bin="$root/build/linux/mirewing"
    [ -x "$bin" ] || { echo "no $bin (cmake --build --preset linux)" >&2; exit 1; }
    MIREWING_HEALTH_LOG="$health" "${priority[@]}" "$bin" "${options[@]}" >"$work/console.txt" 2>&1 &
    program_pid=$!
    ;;
windows)
    [ -f "$root/build/windows/mirewing.exe" ] || { echo "no build/windows/mirewing.exe" >&2; exit 1; }
    mkdir -p "$work/bin"
    cp "$root/build/windows/mirewing.exe" "$work/bin/"
    export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    # Wine's PulseAudio driver says on standard error each time the server found its stream empty.
    [ -n "$sound_pid" ] && export WINEDEBUG=-all,warn+pulse
    MIREWING_HEALTH_LOG=$(winepath -w "$health") "${priority[@]}" wine cmd /c \
        "set LOCALAPPDATA=$(winepath -w "$work/appdata")&& $(winepath -w "$work/bin/mirewing.exe") ${options[*]}" \
        >"$work/console.txt" 2>&1 &
    # The program runs in a Wine process of its own whose command line starts with the copy's
    # path (the cmd process that starts it names the path only further on). The pattern is that
    # path with every character outside letters and digits matched by any, so that the backslashes
    # and the work folder's own punctuation need no escaping.
    copy_pattern="^$(winepath -w "$work/bin/mirewing.exe" | sed 's/[^A-Za-z0-9]/./g')"
    for _ in $(seq 1 120); do
        program_pid=$(pgrep -n -f "$copy_pattern" || true)
        [ -n "$program_pid" ] && break
        sleep 1
    done
    [ -n "$program_pid" ] || { echo "the Windows program did not start" >&2; exit 1; }
    ;;
*) echo "build must be linux or windows" >&2; exit 2 ;;
esac

# The wheel raises the speed factor to its top (2.2) once the window is there.
for _ in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name 'Mirewing' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 1
done
if [ -n "${window:-}" ]; then
    xdotool mousemove --window "$window" 320 180 click --repeat 6 --delay 100 4 2>/dev/null || true
fi

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Where the resident memory lies: anonymous (heaps, the driver's buffers) and file-backed (code,
# mapped files), to tell a growing heap from pages of code faulted in late.
rss_split() { awk '/^Rss:/ { r = $2 } /^Anonymous:/ { a = $2 } END { printf "anon_kb=%d file_kb=%d", a, r - a }' "/proc/$1/smaps_rollup" 2>/dev/null || true; }
fd_count() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }

start=$(date +%s)
minute=0
echo "# minute rss_kb fds health" >>"$samples"
exit_state=ok
while :; do
    sleep 60
    minute=$((minute + 1))
    if ! kill -0 "$program_pid" 2>/dev/null; then
        exit_state="ended-early-at-minute-$minute"
        echo "the program ended early; its last output:" >&2
        tail -n 5 "$work/console.txt" >&2
        break
    fi
    echo "$minute $(rss_kb "$program_pid") $(fd_count "$program_pid") $(tail -n 1 "$health") $(rss_split "$program_pid")" >>"$samples"
    # The memory map at minute 10 and at the end: set side by side, they name the mapping that grew.
    if [ "$minute" = 10 ]; then cp "/proc/$program_pid/smaps" "$work/smaps-10.txt" 2>/dev/null || true; fi
    if [ $(($(date +%s) - start)) -ge "$seconds" ]; then
        cp "/proc/$program_pid/smaps" "$work/smaps-end.txt" 2>/dev/null || true
        break
    fi
done

summarize
