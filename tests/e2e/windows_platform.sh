# The Windows platform layer's files, folders, environment, clock, threads, clipboard and the
# window procedure's input table, checked under
# Wine by a small program built from the same platform sources (tests/fixtures).
source "$(dirname "$0")/common.sh"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "SKIP: no MinGW-w64 cross compiler"
    exit 77
fi
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT

check="$E2E_WORK/platform_check.exe"
x86_64-w64-mingw32-g++-posix -O2 -std=c++17 -static -I"$SOURCE_DIR" -o "$check" \
    "$SOURCE_DIR/tests/fixtures/win32_platform_check.cpp" \
    $(ls "$SOURCE_DIR"/platform/win32/*.cpp | grep -v '/entry\.cpp$') "$SOURCE_DIR/base/text_builder.cpp" \
    -lopengl32 -lgdi32 -luser32 -lwinmm -lshell32 -ladvapi32 -lshcore || fail "could not build the platform check"
work="$E2E_WORK/files"
rm -rf "$work"
mkdir -p "$work"
rc=0
run_limited 120 wine "$check" "$(winepath -w "$work")" >"$E2E_WORK/platform.out" 2>&1 || rc=$?
cat "$E2E_WORK/platform.out"
[ "$rc" = 0 ] || fail "the platform check reported $rc failures (exit $rc)"
grep -qx $'Konsole: \xc3\xa4\xc3\xb6\xc3\xbc\r\\{0,1\\}' "$E2E_WORK/platform.out" || fail "console text not in UTF-8"
[ -f "$work/Gr"$'\xc3\xb6\xc3\x9f'"e "$'\xe2\x80\x93'" B"$'\xc3\xbc'"cher/"$'\xc3\xa4'".txt" ] \
    || fail "the UTF-8 file name did not arrive on disk as written: $(find "$work")"
pass "files, folders, environment, clock, threads, events, clipboard and input table of the Windows platform layer"
