#!/bin/bash
# The offline music renderer: its WAV is read by sox as 44.1 kHz stereo float of the requested
# length and is not silent; bad arguments and unwritable targets fail without leaving a file
# behind or touching an existing one.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

MUSIC_BIN="${MUSIC_BIN:-$(dirname "$LINUX_BIN")/tools/mirewing-music}"
[ -x "$MUSIC_BIN" ] || fail "no music renderer at $MUSIC_BIN"
command -v sox >/dev/null || fail "sox is needed"
cd "$E2E_WORK"
rm -f ./*.wav ./*.partial-*

check_wav() {  # file seconds
    local f=$1 seconds=$2 samples
    samples=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 44100 + 0.5 }')
    [ "$(sox --i -r "$f")" = 44100 ] || fail "$f: rate $(sox --i -r "$f")"
    [ "$(sox --i -c "$f")" = 2 ] || fail "$f: channels $(sox --i -c "$f")"
    [ "$(sox --i -s "$f")" = "$samples" ] || fail "$f: $(sox --i -s "$f") samples, want $samples"
    sox --i -e "$f" | grep -q "Floating Point" || fail "$f: encoding $(sox --i -e "$f")"
    [ "$(sox --i -b "$f")" = 32 ] || fail "$f: $(sox --i -b "$f") bits"
    [ "$(stat -c %s "$f")" = $((44 + samples * 8)) ] || fail "$f: size $(stat -c %s "$f")"
    local stat length peak rms
    stat=$(sox "$f" -n stat 2>&1)
    length=$(awk '/^Length/ { print $3 }' <<<"$stat")
    peak=$(awk '/^Maximum amplitude/ { print $3 }' <<<"$stat")
    rms=$(awk '/^RMS +amplitude/ { print $3 }' <<<"$stat")
    awk -v l="$length" -v s="$seconds" 'BEGIN { exit !(l > s - 0.001 && l < s + 0.001) }' || fail "$f: length $length"
    awk -v p="$peak" 'BEGIN { exit !(p > 0.05 && p <= 0.99) }' || fail "$f: peak $peak"
    awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "$f: rms $rms"
    pass "$f: 44.1 kHz stereo float, $seconds s, peak $peak, rms $rms"
}

"$MUSIC_BIN" --seed 12 --seconds 6 --hour 7.5 --state 1 --out climb.wav >/dev/null || fail "render failed"
check_wav climb.wav 6

"$MUSIC_BIN" --seed 12 --seconds 4.5 --hour 23 --schedule 0:0,1.5:2,3:3 --economy --out night.wav >/dev/null ||
    fail "scheduled render failed"
check_wav night.wav 4.5

# The same arguments give the same bytes.
"$MUSIC_BIN" --seed 12 --seconds 6 --hour 7.5 --state 1 --out again.wav >/dev/null
cmp -s climb.wav again.wav || fail "two renders of one seed differ"
pass "deterministic"

# Refused arguments: exit code 2, nothing written.
for args in "--seconds 2 --out x.wav --state 5" "--seconds 0 --out x.wav" "--seconds 2" "--seconds 2 --hour 25 --out x.wav" \
            "--seconds 2 --schedule 1:0 --out x.wav" "--seconds 2 --schedule 0:1,0:2 --out x.wav" "--bogus --out x.wav"; do
    set +e
    # shellcheck disable=SC2086
    "$MUSIC_BIN" $args >/dev/null 2>&1
    rc=$?
    set -e
    [ "$rc" = 2 ] || fail "'$args' gave exit code $rc"
    [ ! -e x.wav ] || fail "'$args' wrote a file"
done
pass "bad arguments refused"

# A target it cannot write: exit code 1, an existing file keeps its bytes, no leftovers.
mkdir -p locked && cp climb.wav locked/keep.wav && chmod 555 locked
if [ "$(id -u)" != 0 ]; then
    set +e
    "$MUSIC_BIN" --seconds 1 --out locked/keep.wav >/dev/null 2>&1
    rc=$?
    set -e
    [ "$rc" = 1 ] || fail "unwritable folder gave exit code $rc"
    cmp -s climb.wav locked/keep.wav || fail "existing file was changed"
    pass "unwritable target refused"
fi
chmod 755 locked
set +e
"$MUSIC_BIN" --seconds 1 --out missing-folder/x.wav >/dev/null 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "missing folder gave exit code $rc"
ls ./*.partial-* locked/*.partial-* >/dev/null 2>&1 && fail "temporary file left behind"
pass "no partial files"
