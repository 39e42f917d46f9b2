# What a new user meets first, on both builds: --help and --version print and end with 0 without
# opening a window; unknown options and unreadable values each give their line on standard error
# and the run goes on with the defaults (a still shot with "--seed abc" is the shot of seed 0);
# without a display the Linux program says so instead of blaming OpenGL.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"
mkdir -p "$HOME"
export MESA_GL_VERSION_OVERRIDE=4.6

BAD_WORDS=(--foo --seed abc --speed fast --quality 9)
EXPECTED_LINES=(
    "Unbekannte Option --foo — übergangen (mirewing --help zeigt alle)"
    "Ungültiger Wert für --seed: abc — verwende 0"
    "Ungültiger Wert für --speed: fast — verwende 0.8"
    "Ungültiger Wert für --quality: 9 — verwende 4 (Ultra)"
)

# check_help NAME OUT RC: the usage text names the options, keys and files.
check_help() {
    local name=$1 out=$2 rc=$3 word
    [ "$rc" = 0 ] || fail "$name --help: exit code $rc"
    for word in "Aufruf: mirewing" "--windowed" "--seed N" "--ort CODE" "Strg+C kopiert den Ortscode" \
        "settings.ini" "shaders.bin" "Braucht OpenGL 4.6"; do
        grep -qF -- "$word" "$out" || fail "$name --help lacks '$word': $(head -c 400 "$out")"
    done
    if grep -q $'\r' "$out"; then tr -d '\r' <"$out" >"$out.lf"; mv "$out.lf" "$out"; fi
    [ "$(wc -l <"$out")" -le 50 ] || fail "$name --help is longer than a terminal screen: $(wc -l <"$out") lines"
}

# check_bad_words NAME ERR SHOT_LINE DEFAULT_LINE: one line per bad word, and the shot is seed 0's.
check_bad_words() {
    local name=$1 err=$2 line
    for line in "${EXPECTED_LINES[@]}"; do
        grep -qxF -- "$line" <(tr -d '\r' <"$err") || fail "$name: no line '$line' in: $(cat "$err")"
    done
    [ -n "$3" ] && [ "$3" = "$4" ] || fail "$name: the shot with bad words is not seed 0's: '$3' vs '$4'"
}

start_xvfb

# Linux.
rc=0
run_limited 20 "$LINUX_BIN" --help >"$E2E_WORK/linux-help.out" 2>&1 || rc=$?
check_help linux "$E2E_WORK/linux-help.out" $rc
[ -z "$(xdotool search --onlyvisible --name 'Mirewing' 2>/dev/null || true)" ] || fail "linux --help opened a window"
for word in -h /?; do
    run_limited 20 "$LINUX_BIN" "$word" | grep -q "Aufruf: mirewing" || fail "linux $word prints no usage"
done
version=$(run_limited 20 "$LINUX_BIN" --version)
echo "$version" | grep -Eq '^Quorvane Mirewing [0-9]+\.[0-9]+\.[0-9]+ \(Linux x64, Build [0-9]{4}-[0-9]{2}-[0-9]{2}\)$' ||
    fail "linux --version: '$version'"
pass "linux: --help ($(wc -l <"$E2E_WORK/linux-help.out") lines), -h, /? and --version, exit 0, no window"

shot() { "$@" --shot "$E2E_WORK/shot.bmp" --at 1 --res 8x8 --quality 0 | cut -c1-40; }
want=$(DISPLAY= shot "$LINUX_BIN" --seed 0)
got=$(DISPLAY= shot "$LINUX_BIN" "${BAD_WORDS[@]}" 2>"$E2E_WORK/linux-bad.err")
check_bad_words linux "$E2E_WORK/linux-bad.err" "$got" "$want"
rc=0
DISPLAY= run_limited 60 "$LINUX_BIN" --hidden --duration 1 --quality 0 --nomusic --bogus >/dev/null 2>"$E2E_WORK/hidden.err" || rc=$?
[ $rc = 0 ] && grep -q "^Unbekannte Option --bogus" "$E2E_WORK/hidden.err" || fail "linux hidden run with --bogus: exit $rc, $(cat "$E2E_WORK/hidden.err")"
pass "linux: bad words give their lines, the run goes on with the defaults ($want)"

rc=0
DISPLAY= run_limited 20 "$LINUX_BIN" --windowed >"$E2E_WORK/nodisplay.out" 2>&1 || rc=$?
[ $rc = 1 ] || fail "linux without a display: exit code $rc"
grep -q "^Quorvane Mirewing: Keine Anzeige gefunden .*--hidden.*--shot" "$E2E_WORK/nodisplay.out" ||
    fail "linux without a display: '$(cat "$E2E_WORK/nodisplay.out")'"
! grep -q "OpenGL" "$E2E_WORK/nodisplay.out" || fail "linux without a display still blames OpenGL"
rc=0
DISPLAY=:999 run_limited 20 "$LINUX_BIN" --windowed >"$E2E_WORK/nodisplay2.out" 2>&1 || rc=$?
[ $rc = 1 ] && grep -q "Keine Anzeige gefunden" "$E2E_WORK/nodisplay2.out" || fail "linux with an unreachable display: $rc, $(cat "$E2E_WORK/nodisplay2.out")"
pass "linux: no display names the display and suggests --hidden and --shot"

# Windows under Wine.
if [ ! -f "$WINDOWS_BIN_DIR/mirewing.exe" ]; then
    echo "skip: no Windows build"
    exit 0
fi
wine_prepare_copy
wine_setup
trap 'wine_stop; cleanup_display' EXIT
rc=0
wine_run 120 "$WIN_BIN/mirewing.exe" --help >"$E2E_WORK/wine-help.out" 2>"$E2E_WORK/wine-help.err" || rc=$?
check_help windows "$E2E_WORK/wine-help.out" $rc
[ -z "$(xdotool search --onlyvisible --name 'Mirewing' 2>/dev/null || true)" ] || fail "windows --help opened a window"
rc=0
wine_run 120 "$WIN_BIN/mirewing.exe" /? >"$E2E_WORK/wine-q.out" 2>&1 || rc=$?
[ $rc = 0 ] && grep -q "Aufruf: mirewing" "$E2E_WORK/wine-q.out" || fail "windows /?: exit $rc, $(head -c 300 "$E2E_WORK/wine-q.out")"
version=$(wine_run 120 "$WIN_BIN/mirewing.exe" --version | tr -d '\r')
echo "$version" | grep -Eq '^Quorvane Mirewing [0-9]+\.[0-9]+\.[0-9]+ \(Windows x64, Build [0-9]{4}-[0-9]{2}-[0-9]{2}\)$' ||
    fail "windows --version: '$version'"
pass "windows: --help, /? and --version, exit 0, no window"

wshot() { wine_run 120 "$WIN_BIN/mirewing.exe" "$@" --shot "$(winepath -w "$E2E_WORK/wshot.bmp")" --at 1 --res 8x8 --quality 0 | tr -d '\r' | cut -c1-40; }
got=$(wshot "${BAD_WORDS[@]}" 2>"$E2E_WORK/wine-bad.err")
# Both builds compute the same flight, so seed 0's line is the Linux one.
check_bad_words windows "$E2E_WORK/wine-bad.err" "$got" "$want"
pass "windows: bad words give their lines, the run goes on with the defaults"
