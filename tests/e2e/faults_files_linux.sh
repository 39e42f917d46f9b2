#!/usr/bin/env bash
# Faults of the disk, injected into real runs of the Linux program: a file-size limit and a full
# disk while settings.ini, still shots, stats.log and shaders.bin are written, and read-only
# folders. Each case checks that the run goes on (exit code 0, its console lines) and what the
# files left behind hold: the previous file whole, no half-written file, no temporary file.
# A full disk and read-only folders are mounts in a private mount namespace (unshare, as root).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ -x "$LINUX_BIN" ] || fail "no program at $LINUX_BIN"
W="$E2E_WORK"
export E2E_WORK HOME="$W/home" XDG_CONFIG_HOME="$W/config" XDG_CACHE_HOME="$W/cache" MESA_GL_VERSION_OVERRIDE=4.6
unset MESA_SHADER_CACHE_DISABLE
SHOT=(--res 32x24 --quality 0 --seed 3 --clean)
config="$XDG_CONFIG_HOME/mirewing"
cache="$XDG_CACHE_HOME/mirewing/shaders.bin"

# Nothing the program writes may stay behind as a temporary file.
no_temporaries() {
    local left
    left=$(find "$@" -name '*.tmp~' 2>/dev/null | head -n 3)
    [ -z "$left" ] || fail "$case_name: temporary files left behind: $left"
}

same_file() { cmp -s "$1" "$2" || fail "$case_name: $1 is no longer the previous file"; }

# ---- the config and cache folders under a size limit, on a full disk, read-only ----
# Each run starts windowed (settings.ini is written at the end with the window's placement) with
# statistics on (stats.log) and a damaged shaders.bin (rewritten after compiling). Nothing can be
# written: every earlier file must survive as it was.
prepare_folders() {
    mkdir -p "$config" "$(dirname "$cache")"
    printf '# earlier\r\nquality=2\r\nvolume=33\r\nwindow=11,22,333,444,0\r\n' >"$config/settings.ini"
    printf 'earlier line\r\n' >"$config/stats.log"
    head -c 1000 /dev/urandom >"$cache"
    mkdir -p "$W/previous"
    cp "$config/settings.ini" "$config/stats.log" "$cache" "$W/previous/"
}

check_folders() {
    same_file "$config/settings.ini" "$W/previous/settings.ini"
    same_file "$config/stats.log" "$W/previous/stats.log"
    same_file "$cache" "$W/previous/shaders.bin"
    no_temporaries "$config" "$(dirname "$cache")"
}

# Runs inside a private mount namespace: makes both folders full or read-only, then runs.
if [ "${1:-}" = "--inside" ]; then
    mode=$2
    for folder in "$config" "$(dirname "$cache")"; do
        if [ "$mode" = full ]; then
            mkdir -p "$W/keep"
            cp -a "$folder/." "$W/keep/"
            mount -t tmpfs -o size=64k none "$folder"
            cp -a "$W/keep/." "$folder/"
            rm -rf "$W/keep"
            dd if=/dev/zero of="$folder/filler" bs=1k count=100 2>/dev/null || true
        else
            mount --bind "$folder" "$folder"
            mount -o remount,bind,ro "$folder"
        fi
    done
    rc=0
    "$LINUX_BIN" --windowed --duration 0.2 --stats "${SMALL_FRAMES[@]}" >"$W/out.txt" 2>&1 || rc=$?
    [ "$mode" = full ] && rm -f "$config/filler" "$(dirname "$cache")/filler"
    exit $rc
fi

rm -rf "$W/home" "$W/config" "$W/cache" "$W/cases"
mkdir -p "$W/home" "$W/cases"

can_mount=0
unshare -m true 2>/dev/null && can_mount=1

# run_program LIMIT ARGS...: the program with its output in $W/out.txt; fails on another exit code.
run_program() {
    local limit=$1 rc=0
    shift
    run_limited "$limit" "$LINUX_BIN" "$@" >"$W/out.txt" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || { tail -n 20 "$W/out.txt" >&2; fail "$case_name: exit code $rc"; }
}

shot_lines() { grep -cE '[0-9A-Z]{5}(-[0-9A-Z]{5}){3}' "$W/out.txt" || true; }

# The first start compiles the shaders and writes shaders.bin; later starts load it.
case_name="warm-up"
run_program 300 --shot "$W/cases/warm.bmp" --at 0 "${SHOT[@]}"
[ -f "$cache" ] || fail "no shaders.bin after the first start"
cp "$cache" "$W/good_shaders.bin"
lines=$(grep -c . "$W/out.txt")
[ "$lines" -ge 1 ] || fail "no shot line"

# ---- file-size limit (limited in common.sh) ----

case_name="size limit: still shots"
d="$W/cases/limit"
mkdir -p "$d"
printf 'previous picture' >"$d/shot_0.bmp"
cp "$d/shot_0.bmp" "$W/previous.bmp"
rc=0
# A 64 x 48 BMP has 9,270 bytes, beyond the 8 KB limit; its JPEG of a few KB fits.
limited 8 "$LINUX_BIN" --shot "$d/shot_{0}.bmp" --at 0,1 --res 64x48 --quality 0 --seed 3 --clean >"$W/out.txt" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "$case_name: exit code $rc"
[ "$(shot_lines)" -eq 2 ] || fail "$case_name: the run did not go on through both shots"
same_file "$d/shot_0.bmp" "$W/previous.bmp"
[ ! -e "$d/shot_1.bmp" ] || fail "$case_name: a shot beyond the limit was written ($(stat -c %s "$d/shot_1.bmp") bytes)"
limited 8 "$LINUX_BIN" --shot "$d/small_{0}.jpg" --at 0 --res 64x48 --quality 0 --seed 3 --clean >"$W/out.txt" 2>&1 || fail "$case_name: jpeg run failed"
[ "$(head -c 2 "$d/small_0.jpg" | od -An -tx1 | tr -d ' ')" = ffd8 ] || fail "$case_name: the JPEG within the limit is missing"
djpeg "$d/small_0.jpg" >/dev/null 2>&1 || fail "$case_name: the JPEG within the limit does not decode"
no_temporaries "$d"
pass "$case_name: the previous file survives, the run goes on, a file within the limit is written whole"

case_name="size limit: stats.log"
# 8 KB less 20 bytes of earlier lines: the header's lines cannot all fit. A line that does not fit
# is taken back whole, so the log ends after a complete line.
awk 'BEGIN { for (i = 0; i < 8172 / 18; i++) printf "earlier line %03d\r\n", i % 1000 }' | head -c 8172 >"$config/stats.log"
cp "$config/stats.log" "$W/previous.log"
limited 8 "$LINUX_BIN" --hidden --duration 0.1 --stats "${SMALL_FRAMES[@]}" >"$W/out.txt" 2>&1 || fail "$case_name: exit code $?"
size=$(stat -c %s "$config/stats.log")
cmp -s -n 8172 "$config/stats.log" "$W/previous.log" || fail "$case_name: the earlier lines changed"
[ "$size" -le 8192 ] || fail "$case_name: the log grew past the limit ($size bytes)"
tail -c 2 "$config/stats.log" | od -An -c | grep -q '\\r  *\\n' || fail "$case_name: the log ends in half a line: $(tail -c 40 "$config/stats.log" | od -c | tail -n 3)"
pass "$case_name: earlier lines intact, the log ends after a whole line ($size bytes)"
rm -f "$config/stats.log"

start_xvfb

case_name="size limit: settings.ini, stats.log, shaders.bin"
prepare_folders
rc=0
limited 0 "$LINUX_BIN" --windowed --duration 0.2 --stats "${SMALL_FRAMES[@]}" >"$W/out.txt" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "$case_name: exit code $rc"
check_folders
pass "$case_name: nothing could be written, every earlier file survives, the run ends normally"

if [ "$can_mount" -eq 1 ]; then
    for mode in full read-only; do
        case_name="$mode: settings.ini, stats.log, shaders.bin"
        prepare_folders
        rc=0
        unshare -m bash "$0" --inside "$mode" || rc=$?
        [ "$rc" -eq 0 ] || { tail -n 5 "$W/out.txt" >&2; fail "$case_name: exit code $rc"; }
        check_folders
        pass "$case_name: every earlier file survives, the run ends normally"
    done

    case_name="disk full: still shots"
    d="$W/cases/full"
    mkdir -p "$d"
    printf 'previous picture' >"$W/previous.bmp"
    rc=0
    # A 64 KB file system with an earlier shot, filled up to the last byte.
    unshare -m bash -c '
        mount -t tmpfs -o size=64k none "$1" || exit 9
        cp "$2/previous.bmp" "$1/shot_0.bmp"
        dd if=/dev/zero of="$1/filler" bs=1k count=100 2>/dev/null
        "$3" --shot "$1/shot_{0}.bmp" --at 0,1 --res 32x24 --quality 0 --seed 3 --clean >"$2/out.txt" 2>&1 || exit $?
        cmp -s "$1/shot_0.bmp" "$2/previous.bmp" || { echo "the previous shot changed" >>"$2/out.txt"; exit 3; }
        [ ! -e "$1/shot_1.bmp" ] || { echo "a shot was half written" >>"$2/out.txt"; exit 4; }
        [ -z "$(find "$1" -name "*.tmp~")" ] || { echo "a temporary file was left" >>"$2/out.txt"; exit 5; }
    ' full "$d" "$W" "$LINUX_BIN" || rc=$?
    [ "$rc" -eq 0 ] || fail "$case_name: $(tail -n 3 "$W/out.txt") (code $rc)"
    [ "$(shot_lines)" -eq 2 ] || fail "$case_name: the run did not go on through both shots"
    pass "$case_name: no file half-written, the previous shot survives, both shot lines printed"
else
    echo "skip: no private mount namespace (unshare -m) for a full disk and read-only folders"
fi
rm -rf "$config" "$(dirname "$cache")"
mkdir -p "$(dirname "$cache")"
cp "$W/good_shaders.bin" "$cache"
