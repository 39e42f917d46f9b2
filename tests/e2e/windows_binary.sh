# The Windows executable itself: its own entry point and no start-up sections, imports from system DLLs only (no
# compiler run-time DLLs), only the four context functions from opengl32.dll, and the .scr copy.
source "$(dirname "$0")/common.sh"
exe="$WINDOWS_BIN_DIR/mirewing.exe"
if [ ! -f "$exe" ]; then
    echo "SKIP: no $exe (cmake --preset windows && cmake --build --preset windows)"
    exit 77
fi
objdump=x86_64-w64-mingw32-objdump
headers=$($objdump -p "$exe")

dlls=$(echo "$headers" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
allowed=" kernel32.dll user32.dll gdi32.dll opengl32.dll shell32.dll advapi32.dll winmm.dll msvcrt.dll "
for dll in $dlls; do
    case "$allowed" in *" $dll "*) ;; *) fail "imports $dll, which is not a Windows system DLL" ;; esac
done
echo "$dlls" | grep -q '^opengl32.dll$' || fail "no opengl32.dll import: $dlls"
pass "imports only system DLLs: $(echo $dlls)"

gl=$(echo "$headers" | awk '/DLL Name:/ {dll=tolower($3); next} dll=="opengl32.dll" && NF==3 && $3 ~ /^wgl/ {print $3} /^$/ {dll=""}' | sort | tr '\n' ' ')
[ "$gl" = "wglCreateContext wglDeleteContext wglGetProcAddress wglMakeCurrent " ] \
    || fail "opengl32.dll imports are '$gl', expected only the four context functions"
pass "opengl32.dll: $gl"

base=$(echo "$headers" | awk '/^ImageBase/ {print $2}')
entry=$(echo "$headers" | awk '/^AddressOfEntryPoint/ {print $2}')
symbol=$(x86_64-w64-mingw32-nm "$exe" | awk '$3 == "mirewingEntry" {print $1}')
[ -n "$symbol" ] || fail "no mirewingEntry symbol"
[ $((16#$base + 16#$entry)) = $((16#$symbol)) ] || fail "entry point 0x$entry is not mirewingEntry (0x$symbol)"
x86_64-w64-mingw32-nm "$exe" | grep -qE ' (mainCRTStartup|WinMainCRTStartup|__tmainCRTStartup)$' \
    && fail "the C run-time start-up is linked in"
# Nothing would run constructors or thread-local set-up before the entry point.
sections=$(x86_64-w64-mingw32-objdump -h "$exe" | awk 'NF >= 7 {print $2}')
for section in .ctors .dtors .CRT .tls; do
    echo "$sections" | grep -qx -- "$section" && fail "section $section needs a run-time start-up that never runs"
done
pass "entry point is mirewingEntry, no C run-time start-up, no constructor or TLS sections"

grep -q 'Subsystem.*Windows GUI' <<< "$headers" || fail "not a GUI program"
cmp -s "$exe" "$WINDOWS_BIN_DIR/mirewing.scr" || fail "mirewing.scr differs from mirewing.exe"
pass "GUI subsystem; mirewing.scr is the same file"
