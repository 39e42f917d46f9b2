# The viewer key under Wine: the parent application is found through its installer's uninstall
# entry and started with the pictures folder's "Mirewing" subfolder as its only, quoted argument.
# A small stand-in records the command line it receives. Outside the windowed mode the program
# then minimises itself and pauses until it is shown again.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane_is1'
trap 'wine reg delete "$key" /f >/dev/null 2>&1 || true; wine_stop; cleanup_display' EXIT
export MESA_GL_VERSION_OVERRIDE=4.6

viewer="$E2E_WORK/Quorvane Viewer"
mkdir -p "$viewer"
x86_64-w64-mingw32-g++-posix -O2 -mwindows -static -o "$viewer/Quorvane.exe" "$SOURCE_DIR/tests/fixtures/record_arguments.cpp" \
    || fail "could not build the stand-in parent application"
wine reg add "$key" /v InstallLocation /t REG_SZ /d "$(winepath -w "$viewer")" /f >/dev/null 2>&1 || fail "reg add"

(
    rc=0
    wine_run 300 "$WIN_BIN/mirewing.exe" --windowed "${SMALL_FRAMES[@]}" >"$E2E_WORK/viewer.out" 2>&1 || rc=$?
    echo $rc >"$E2E_WORK/viewer.rc"
) &
runner=$!
id=$(wait_for_window '^Quorvane – Mirewing$' 120)
[ -n "$id" ] || fail "no window appeared"
sleep 1
xdotool key --window "$id" f 2>/dev/null
for _ in $(seq 1 200); do
    [ -s "$viewer/arguments.txt" ] && break
    sleep 0.1
done
[ -s "$viewer/arguments.txt" ] || fail "the parent application was not started"
arguments=$(cat "$viewer/arguments.txt")
# The program path itself may be quoted or not; the one argument is the quoted folder.
folder=$(echo "$arguments" | sed -n 's/^.*Quorvane\.exe"\{0,1\} "\([^"]*\)"$/\1/p')
[ -n "$folder" ] || fail "unexpected command line: $arguments"
case "$folder" in */*) fail "the path still has forward slashes: $folder" ;; esac
case "$folder" in *\\Pictures\\Mirewing) ;; *) fail "not the pictures folder's Mirewing subfolder: $folder" ;; esac
[ -d "$(winepath -u "$folder")" ] || fail "the folder $folder was not created"
pass "the viewer key starts the parent application with \"$folder\""

xdotool key --window "$id" Escape 2>/dev/null
wait_for_exit $runner 30 || fail "Esc did not end the program"
wait $runner || true
[ "$(cat "$E2E_WORK/viewer.rc")" = 0 ] || fail "exit code $(cat "$E2E_WORK/viewer.rc")"
pass "the windowed program stays open after the viewer key and Esc ends it"

# Full screen: after the viewer key the window is minimised; the loop notices and pauses.
rm -f "$viewer/arguments.txt" "$WIN_BIN/stats.log"
(
    wine_run 300 "$WIN_BIN/mirewing.exe" "${SMALL_FRAMES[@]}" --stats >"$E2E_WORK/fullscreen.out" 2>&1 || true
) &
runner=$!
id=$(wait_for_window '^Quorvane – Mirewing$' 120)
[ -n "$id" ] || fail "no full-screen window appeared"
sleep 1
xdotool key --window "$id" f 2>/dev/null
for _ in $(seq 1 200); do
    [ -s "$viewer/arguments.txt" ] && grep -q 'Fenster minimiert' "$WIN_BIN/stats.log" 2>/dev/null && break
    sleep 0.1
done
[ -s "$viewer/arguments.txt" ] || fail "full screen: the parent application was not started"
grep -qE $'^t= +[0-9]+\\.[0-9]s Fenster minimiert - Messung pausiert\r$' "$WIN_BIN/stats.log" \
    || fail "full screen: no minimised line in stats.log: $(cat "$WIN_BIN/stats.log")"
pass "full screen: the viewer key minimises the window and the loop pauses"
wine_stop
wait $runner || true
