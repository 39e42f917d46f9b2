#!/usr/bin/env bash
# The shader binary cache across real starts of the Linux program: the first start compiles and
# writes shaders.bin, the next one loads it, and a damaged file is compiled again and replaced.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ -x "$LINUX_BIN" ] || fail "no program at $LINUX_BIN"
rm -rf "$E2E_WORK/config" "$E2E_WORK/cache"
export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" MESA_GL_VERSION_OVERRIDE=4.6
# Mesa offers program binaries only while its own shader cache is on (it lives in XDG_CACHE_HOME).
unset MESA_SHADER_CACHE_DISABLE
cache="$XDG_CACHE_HOME/mirewing/shaders.bin"
log="$XDG_CONFIG_HOME/mirewing/stats.log"
runs=0

# Starts the program once and leaves the start line it logged in $line.
start_once() {
    local rc=0
    # A few frames at the lowest quality and a tenth of the size: software rendering is slow.
    run_limited 120 "$LINUX_BIN" --hidden --duration 0.1 "${SMALL_FRAMES[@]}" --stats >"$E2E_WORK/output.txt" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || { cat "$E2E_WORK/output.txt" >&2; fail "start $((runs + 1)) ended with exit code $rc"; }
    runs=$((runs + 1))
    [ -f "$log" ] || fail "no stats.log after start $runs"
    local count
    count=$(grep -c 'Start: Fenster' "$log" || true)
    [ "$count" -eq "$runs" ] || fail "start $runs: $count start lines in stats.log"
    line=$(grep 'Start: Fenster' "$log" | tail -n 1 | tr -d '\r')
}

expect_line() {
    local how=$1
    echo "$line" | grep -Eq "^    Start: Fenster [0-9]+\.[0-9] s, Shader [0-9]+\.[0-9] s \($how\), Welt [0-9]+\.[0-9] s, Musik [0-9]+\.[0-9] s$" ||
        fail "start $runs: expected ($how) in: $line"
}

expect_cache_file() {
    [ -f "$cache" ] || fail "start $runs: no $cache"
    [ "$(head -c 4 "$cache")" = "MWSB" ] || fail "start $runs: shaders.bin does not start with MWSB"
}

start_once
expect_line "uebersetzt"
expect_cache_file
size=$(stat -c %s "$cache")
sum=$(cksum <"$cache")
pass "first start compiles and writes shaders.bin ($size bytes): $line"

start_once
expect_line "aus dem Zwischenspeicher"
[ "$(cksum <"$cache")" = "$sum" ] || fail "a start from the cache rewrote shaders.bin"
pass "second start loads the programs from shaders.bin: $line"

# Cut in half: the records run past the end of the file.
truncate -s $((size / 2)) "$cache"
start_once
expect_line "uebersetzt"
expect_cache_file
[ "$(stat -c %s "$cache")" -eq "$size" ] || fail "the damaged shaders.bin was not rewritten in full"
pass "a damaged shaders.bin is compiled again and rewritten: $line"

start_once
expect_line "aus dem Zwischenspeicher"
pass "the rewritten shaders.bin is used by the next start: $line"
