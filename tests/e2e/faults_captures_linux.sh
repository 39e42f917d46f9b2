#!/usr/bin/env bash
# Faults of the disk while the Linux program writes what the user asked for: a recording's WAV
# file and photos, under a file-size limit (the signal ignored, so that writes fail with EFBIG),
# on a full disk, in a read-only folder and in a missing one. Each case checks what stays on
# disk (the earlier file byte for byte, no half-written file, no temporary file) and that the
# program goes on: every frame of the recording still reaches its reader, and the next photo
# after the fault is lifted is written whole.
# A full disk and read-only folders are mounts in a private mount namespace (unshare, as root).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ -x "$LINUX_BIN" ] || fail "no program at $LINUX_BIN"
W="$E2E_WORK"
export HOME="$W/home" XDG_CONFIG_HOME="$W/home/.config" XDG_CACHE_HOME="$W/home/.cache" MESA_GL_VERSION_OVERRIDE=4.6

# A recording of 64 x 36 frames; one second of music is 44 + 44,100 x 8 bytes of WAV.
REC=(--res 64x36 --quality 0 --seed 7)
FRAME_BYTES=$((64 * 36 * 3))
WAV_MESSAGE="Aufnahme: WAV-Datei nicht geschrieben"

no_temporaries() {
    local left
    left=$(find "$@" -name '*~' 2>/dev/null | head -n 3 || true)
    [ -z "$left" ] || fail "$case_name: temporary files left behind: $left"
}

same_file() { cmp -s "$1" "$2" || fail "$case_name: $1 is no longer the earlier file"; }

# record_into WAV SECONDS [LIMIT_KB]: records into a pipe whose reader counts the bytes (the pipe
# is no file, so a size limit falls on the WAV alone); leaves the byte count in $W/frames.txt and
# standard error in $W/err.txt, and fails on an exit code other than 0.
record_into() {
    local wav=$1 seconds=$2 limit=${3:-unlimited} rc
    set +e
    limited "$limit" timeout --kill-after=5 300 "$LINUX_BIN" --record "$wav" "${REC[@]}" --duration "$seconds" \
        2>"$W/err.txt" | wc -c >"$W/frames.txt"
    rc=${PIPESTATUS[0]}
    set -e
    [ "$rc" = 0 ] || fail "$case_name: exit code $rc: $(cat "$W/err.txt")"
}

# check_recording_fault FOLDER: after a recording of one second whose WAV could not be written:
# all 60 frames went out, the message names the file, the earlier WAV is unchanged.
check_recording_fault() {
    local folder=$1
    [ "$(cat "$W/frames.txt")" = $((60 * FRAME_BYTES)) ] || fail "$case_name: $(cat "$W/frames.txt") bytes of frames, not 60 frames"
    grep -qF "$WAV_MESSAGE: $folder/sound.wav" "$W/err.txt" || fail "$case_name: no message on standard error: $(cat "$W/err.txt")"
    if [ -e "$W/previous.wav" ]; then same_file "$folder/sound.wav" "$W/previous.wav"; fi
    no_temporaries "$folder"
}

# ---- inside a private mount namespace: the recording's folder full or read-only ----
if [ "${1:-}" = "--inside-recording" ]; then
    mode=$2 folder=$3
    case_name="$mode: the WAV"
    if [ "$mode" = full ]; then
        mount -t tmpfs -o size=128k none "$folder"
        cp "$W/previous.wav" "$folder/sound.wav"
        dd if=/dev/zero of="$folder/filler" bs=1k count=200 2>/dev/null || true
    else
        cp "$W/previous.wav" "$folder/sound.wav"
        mount --bind "$folder" "$folder"
        mount -o remount,bind,ro "$folder"
    fi
    record_into "$folder/sound.wav" 1
    check_recording_fault "$folder"
    rm -f "$folder/filler" 2>/dev/null || true
    exit 0
fi

rm -rf "$W/home" "$W/rec"
mkdir -p "$HOME/.config" "$W/rec"
can_mount=0
unshare -m true 2>/dev/null && can_mount=1

# An earlier recording's sound track, which no failed recording may touch.
head -c 5000 /dev/urandom >"$W/previous.wav"

case_name="size limit: the WAV"
cp "$W/previous.wav" "$W/rec/sound.wav"
record_into "$W/rec/sound.wav" 1 64
check_recording_fault "$W/rec"
# Within the limit the same run writes its track whole: 3 frames of sound are 17,684 bytes.
record_into "$W/rec/short.wav" 0.05 64
[ "$(stat -c %s "$W/rec/short.wav")" = $((44 + 3 * 735 * 8)) ] || fail "$case_name: the WAV within the limit has $(stat -c %s "$W/rec/short.wav") bytes"
[ "$(soxi -s "$W/rec/short.wav" 2>/dev/null)" = 2205 ] || fail "$case_name: sox reads $(soxi -s "$W/rec/short.wav" 2>&1)"
[ ! -s "$W/err.txt" ] || fail "$case_name: a message for a track that was written: $(cat "$W/err.txt")"
pass "$case_name: every frame goes out, the earlier WAV survives, the message names it; a short track within the limit is written whole"

case_name="missing folder: the WAV"
rm -f "$W/previous.wav.tmp"
mv "$W/previous.wav" "$W/previous.wav.keep"
record_into "$W/rec/absent/sound.wav" 1
check_recording_fault "$W/rec/absent"
[ ! -e "$W/rec/absent" ] || fail "$case_name: the folder was made"
mv "$W/previous.wav.keep" "$W/previous.wav"
pass "$case_name: every frame goes out, nothing is made, the message names the file"

if [ "$can_mount" = 1 ]; then
    for mode in full read-only; do
        folder="$W/rec/$mode"
        mkdir -p "$folder"
        unshare -m bash "${BASH_SOURCE[0]}" --inside-recording "$mode" "$folder"
        pass "$mode folder: the WAV: every frame goes out, the earlier WAV survives, the message names it"
    done
else
    echo "SKIP: full and read-only folders need a private mount namespace (unshare -m as root)"
fi

# ---- photos: the interactive program on a private screen ----
# The pictures folder is $HOME/Bilder (the XDG pictures folder); the program writes into its
# "Mirewing" subfolder. An earlier photo lies there; a fault must leave it and add nothing.
start_xvfb
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
photos="$HOME/Bilder/Mirewing"
head -c 20000 /dev/urandom >"$W/previous.jpg"

jpegs() { find "$photos" -maxdepth 1 -name 'Mirewing_2*.jpg' 2>/dev/null | wc -l; }

# start_flight [LIMIT_KB]: the program in a window, its pid in $pid, its window in $wid.
start_flight() {
    local limit=${1:-unlimited}
    # Written out here rather than through limited(): $! must be the program itself, whose
    # limit prlimit lifts later, not a shell around it; only the soft limit, which a process may
    # raise again without privileges.
    (trap '' XFSZ; ulimit -S -f "$limit"; exec "$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --nomusic --stats) >"$W/flight.out" 2>&1 &
    pid=$!
    wid=$(wait_for_window 'Quorvane' 30)
    [ -n "$wid" ] || fail "$case_name: no window"
    sleep 2
}

# photo_taken N: presses the photo key and waits until the log has the N-th press's line.
LOG="$XDG_CONFIG_HOME/mirewing/stats.log"
presses() { grep -cE ' Foto [0-9_-]+'$'\r''?$' "$LOG" 2>/dev/null || true; }
photo_taken() {
    local n=$1
    xdotool key --window "$wid" p
    for _ in $(seq 1 600); do
        [ "$(presses)" -ge "$n" ] && return 0
        sleep 0.5
    done
    fail "$case_name: no log line for photo $n"
}

# photo_lost: waits until the log says that the first photo could not be written (its read-back
# of 3840 x 2160 takes many seconds on software rendering, its encoding about one more).
photo_lost() {
    for _ in $(seq 1 600); do
        grep -q ' Foto [0-9_-]* nicht gespeichert: Schreiben fehlgeschlagen' "$LOG" 2>/dev/null && return 0
        sleep 0.5
    done
    fail "$case_name: the log does not say that the photo was lost: $(grep Foto "$LOG")"
}

# end_flight: Esc waits for the photo writer and ends the program with exit 0.
end_flight() {
    local rc=0
    xdotool key --window "$wid" Escape
    wait_for_exit "$pid" 120 || fail "$case_name: the program did not end after Esc"
    wait "$pid" || rc=$?
    [ "$rc" = 0 ] || fail "$case_name: exit code $rc: $(tail -n 5 "$W/flight.out")"
}

# check_photo_fault: the earlier photo unchanged, no new photo, no temporary file.
check_photo_fault() {
    same_file "$photos/Mirewing_earlier.jpg" "$W/previous.jpg"
    [ "$(jpegs)" = 0 ] || fail "$case_name: a photo was written through the fault: $(ls -l "$photos")"
    no_temporaries "$photos"
}

# check_photo_after: after the fault was lifted, the second press gave one whole photo.
check_photo_after() {
    local newest
    [ "$(jpegs)" = 1 ] || fail "$case_name: $(jpegs) photos after the fault was lifted: $(ls "$photos")"
    newest=$(find "$photos" -maxdepth 1 -name 'Mirewing_2*.jpg')
    djpeg "$newest" >"$W/photo.ppm" || fail "$case_name: the photo after the fault does not decode"
    [ "$(identify -format '%w %h' "$W/photo.ppm")" = "3840 2160" ] || fail "$case_name: photo of $(identify "$W/photo.ppm")"
    same_file "$photos/Mirewing_earlier.jpg" "$W/previous.jpg"
    no_temporaries "$photos"
}

fresh_photo_folder() {
    rm -rf "$HOME/Bilder" "$XDG_CONFIG_HOME/mirewing"
    mkdir -p "$photos"
    cp "$W/previous.jpg" "$photos/Mirewing_earlier.jpg"
}

# Waits until a photo file appears, so that the writer of the photo before it has surely finished.
wait_for_photo() {
    for _ in $(seq 1 600); do [ "$(jpegs)" -ge 1 ] && return 0; sleep 0.5; done
    fail "$case_name: no photo after the fault was lifted"
}

case_name="size limit: photos"
fresh_photo_folder
start_flight 256
photo_taken 1
photo_lost
# The limit goes; the program's next photo must be written whole.
prlimit --pid "$pid" --fsize=unlimited
photo_taken 2
wait_for_photo
end_flight
[ "$(jpegs)" = 1 ] || fail "$case_name: the photo beyond the limit was written: $(ls -l "$photos")"
check_photo_after
pass "$case_name: the photo beyond 256 KB is not written, the earlier photo survives, the next one is whole"

if [ "$can_mount" = 1 ]; then
    for mode in full read-only; do
        case_name="$mode folder: photos"
        fresh_photo_folder
        # The program runs inside a namespace whose pictures folder is full or read-only; the
        # namespace's shell lifts the fault when told (the file "lift" appears) and waits.
        rm -f "$W/lift" "$W/lifted" "$W/photo_seen"
        unshare -m --propagation private bash -c '
            set -e
            if [ "$1" = full ]; then
                mkdir -p "$3/keep"; cp -a "$2/." "$3/keep/"
                mount -t tmpfs -o size=4m none "$2"
                cp -a "$3/keep/." "$2/"; rm -rf "$3/keep"
                dd if=/dev/zero of="$2/filler" bs=1k count=5000 2>/dev/null || true
            else
                mount --bind "$2" "$2"; mount -o remount,bind,ro "$2"
            fi
            "$4" --windowed --quality 0 --scale 0.1 --nomusic --stats >"$3/flight.out" 2>&1 &
            program=$!
            echo "$program" >"$3/program.pid"
            while [ ! -e "$3/lift" ]; do sleep 0.2; done
            if [ "$1" = full ]; then rm -f "$2/filler"; else mount -o remount,bind,rw "$2"; fi
            touch "$3/lifted"
            # Only this namespace sees the photos in a full folder: it says when the next one is there.
            for _ in $(seq 1 600); do
                [ -n "$(find "$2" -maxdepth 1 -name "Mirewing_2*.jpg")" ] && break
                sleep 0.5
            done
            touch "$3/photo_seen"
            # The folder stays mounted while the program runs; its files are copied out for the
            # checks, since the mount leaves with the namespace.
            wait "$program" || echo "exit $?" >"$3/program.rc"
            rm -rf "$3/seen"; mkdir -p "$3/seen"; cp -a "$2/." "$3/seen/"
        ' _ "$mode" "$photos" "$W" "$LINUX_BIN" &
        shell=$!
        for _ in $(seq 1 100); do [ -s "$W/program.pid" ] && break; sleep 0.1; done
        pid=$(cat "$W/program.pid")
        rm -f "$W/program.pid" "$W/program.rc"
        wid=$(wait_for_window 'Quorvane' 30)
        [ -n "$wid" ] || fail "$case_name: no window"
        sleep 2
        photo_taken 1
        photo_lost
        touch "$W/lift"
        for _ in $(seq 1 100); do [ -e "$W/lifted" ] && break; sleep 0.1; done
        photo_taken 2
        for _ in $(seq 1 700); do [ -e "$W/photo_seen" ] && break; sleep 0.5; done
        xdotool key --window "$wid" Escape
        wait "$shell" || fail "$case_name: the namespace's shell failed"
        [ ! -e "$W/program.rc" ] || fail "$case_name: $(cat "$W/program.rc")"
        photos_real=$photos
        photos="$W/seen"
        rm -f "$photos/filler"
        # The first photo met the fault: only the second one may be there.
        check_photo_after
        photos=$photos_real
        pass "$case_name: the photo meeting the fault leaves nothing, the earlier photo survives, the next one is whole"
    done
else
    echo "SKIP: full and read-only picture folders need a private mount namespace (unshare -m as root)"
fi
