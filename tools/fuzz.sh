#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS] [TARGET...]
#
# Runs the fuzz targets of the "fuzz" preset (build them first: cmake --preset fuzz &&
# cmake --build --preset fuzz), each for SECONDS (30 without it), one after another at the lowest
# processor priority. With FUZZ_RUNS=N a target also stops after N executions, whichever comes
# first (FUZZ_RUNS=10000000 tools/fuzz.sh 36000 for the long runs by hand). Each target
# starts from its seed corpus in tests/fuzz/corpus/<target> (left untouched) plus what earlier runs
# found in build/fuzz/corpus/<target>; crashes, leaks and time-outs land in build/fuzz/findings/.
# Prints one line per target with executions, executions per second, coverage and the outcome,
# and exits non-zero when any target found something.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-30}
shift || true
all=(command_line settings location_code text_builder jpeg_encoder shader_cache file_headers)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

bin="$root/build/fuzz/tests/fuzz"
[ -x "$bin/fuzz_settings" ] || { echo "no fuzz build (cmake --preset fuzz && cmake --build --preset fuzz)" >&2; exit 1; }
mkdir -p "$root/build/fuzz/findings" "$root/build/fuzz/logs"

# Longest input per target: a settings file is read up to 4095 bytes; pasted text and JPEG
# metadata (a comment of up to 65,000 bytes) need more room than the default.
max_len() {
    case "$1" in
    settings) echo 4095 ;;
    location_code) echo 16384 ;;
    jpeg_encoder) echo 70000 ;;
    *) echo 4096 ;;
    esac
}

failed=0
for t in "${targets[@]}"; do
    exe="$bin/fuzz_$t"
    [ -x "$exe" ] || { echo "fuzz $t: no such target" >&2; failed=1; continue; }
    corpus="$root/build/fuzz/corpus/$t"
    mkdir -p "$corpus"
    limit=(-max_total_time="$seconds")
    [ -n "${FUZZ_RUNS:-}" ] && limit+=(-runs="$FUZZ_RUNS")
    dict=()
    [ -f "$root/tests/fuzz/$t.dict" ] && dict=(-dict="$root/tests/fuzz/$t.dict")
    log="$root/build/fuzz/logs/$t.log"
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
        nice -n 19 "$exe" "${limit[@]}" "${dict[@]}" -max_len="$(max_len "$t")" -timeout=30 -rss_limit_mb=3072 \
        -print_final_stats=1 -artifact_prefix="$root/build/fuzz/findings/$t-" \
        "$corpus" "$root/tests/fuzz/corpus/$t" >"$log" 2>&1
    rc=$?
    runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
    speed=$(awk '/stat::average_exec_per_sec/ { print $2 }' "$log")
    cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
    outcome=ok
    if [ $rc -ne 0 ]; then
        outcome="FOUND SOMETHING (exit $rc, see $log)"
        failed=1
    fi
    echo "fuzz $t: ${runs:-0} executions, ${speed:-0}/s, ${cov:-no coverage}, $outcome"
done
exit $failed
