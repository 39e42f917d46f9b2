# The shader binary cache across real starts of the Windows program under Wine: the first start
# compiles and writes shaders.bin into the settings folder, the next one loads it, and a damaged
# file is compiled again and replaced.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6
unset MESA_SHADER_CACHE_DISABLE  # Mesa offers program binaries only while its own cache is on

cache="$WIN_APPDATA/Mirewing/shaders.bin"
log="$WIN_BIN/stats.log"
runs=0

start_once() {
    local rc=0
    wine_run 180 "$WIN_BIN/mirewing.exe" --hidden --duration 0.1 "${SMALL_FRAMES[@]}" --stats >"$E2E_WORK/output.txt" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || { cat "$E2E_WORK/output.txt" >&2; fail "start $((runs + 1)) ended with exit code $rc"; }
    runs=$((runs + 1))
    local count
    count=$(grep -c 'Start: Fenster' "$log" 2>/dev/null || true)
    [ "$count" -eq "$runs" ] || fail "start $runs: $count start lines in stats.log"
    line=$(grep 'Start: Fenster' "$log" | tail -n 1 | tr -d '\r')
}

expect_line() {
    echo "$line" | grep -Eq "^    Start: Fenster [0-9]+\.[0-9] s, Shader [0-9]+\.[0-9] s \($1\), Welt [0-9]+\.[0-9] s, Musik [0-9]+\.[0-9] s$" ||
        fail "start $runs: expected ($1) in: $line"
}

start_once
expect_line "uebersetzt"
[ -f "$cache" ] && [ "$(head -c 4 "$cache")" = "MWSB" ] || fail "no shaders.bin in the settings folder"
size=$(stat -c %s "$cache")
sum=$(cksum <"$cache")
pass "first start compiles and writes shaders.bin ($size bytes): $line"

start_once
expect_line "aus dem Zwischenspeicher"
[ "$(cksum <"$cache")" = "$sum" ] || fail "a start from the cache rewrote shaders.bin"
pass "second start loads the programs from shaders.bin: $line"

head -c $((size / 2)) /dev/urandom | dd of="$cache" bs=1 seek=16 conv=notrunc status=none
start_once
expect_line "uebersetzt"
# The same driver gives the same binaries, so the rewritten file equals the first one.
[ "$(cksum <"$cache")" = "$sum" ] || fail "the damaged shaders.bin was not rewritten"
pass "a shaders.bin with random bytes in its records is compiled again and rewritten: $line"

start_once
expect_line "aus dem Zwischenspeicher"
pass "the rewritten shaders.bin is used by the next start: $line"
