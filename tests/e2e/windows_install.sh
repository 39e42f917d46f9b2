# --install and --uninstall under Wine, as a user without administrator rights would run them:
# the program is copied into LOCALAPPDATA\Programs\Mirewing and chosen in the user's screensaver
# setting; --uninstall restores the setting found before the first install (also after a second
# install) and removes the copy; a screensaver the user chose since is left alone.
source "$(dirname "$0")/common.sh"
wine_prepare_copy
start_xvfb
wine_setup
trap 'wine_stop; cleanup_display' EXIT

KEY='HKCU\Control Panel\Desktop'
# saver: the SCRNSAVE.EXE value of the user's settings, or "none".
saver() { wine reg query "$KEY" /v SCRNSAVE.EXE 2>/dev/null | tr -d '\r' | awk '/SCRNSAVE.EXE/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print; f = 1 } END { if (!f) print "none" }'; }
active() { wine reg query "$KEY" /v ScreenSaveActive 2>/dev/null | tr -d '\r' | awk '/ScreenSaveActive/ { print $3 }'; }
# becomes FUNCTION EXPECTED: true once the value reads as expected, within 10 s (a value written
# by one Wine process has been seen late by the next one on a loaded machine).
becomes() {
    local i
    for i in $(seq 1 20); do
        [ "$($1)" = "$2" ] && return 0
        sleep 0.5
    done
    return 1
}
installed="$(winepath -w "$WIN_APPDATA")\\Programs\\Mirewing\\mirewing.scr"
installed_unix="$WIN_APPDATA/Programs/Mirewing/mirewing.scr"

wine reg add "$KEY" /v SCRNSAVE.EXE /d 'C:\windows\system32\ribbons.scr' /f >/dev/null 2>&1
wine reg add "$KEY" /v ScreenSaveActive /d 0 /f >/dev/null 2>&1
wine reg delete 'HKCU\Software\Quorvane\Mirewing' /f >/dev/null 2>&1 || true
[ "$(saver)" = 'C:\windows\system32\ribbons.scr' ] || fail "could not set the earlier screensaver: '$(saver)'"

for round in 1 2; do
    rc=0
    wine_run 120 "$WIN_BIN/mirewing.exe" --install >"$E2E_WORK/install.out" 2>&1 || rc=$?
    [ $rc = 0 ] || fail "--install ($round): exit $rc, $(cat "$E2E_WORK/install.out")"
    grep -q "^Installiert: " "$E2E_WORK/install.out" || fail "--install ($round): '$(cat "$E2E_WORK/install.out")'"
    cmp -s "$installed_unix" "$WIN_BIN/mirewing.exe" || fail "--install ($round): no copy of the program at $installed_unix"
    becomes saver "$installed" || fail "--install ($round): SCRNSAVE.EXE is '$(saver)', not '$installed'"
    becomes active 1 || fail "--install ($round): ScreenSaveActive is '$(active)'"
done
pass "--install (twice) copies the program and chooses it: $(saver)"

rc=0
wine_run 120 "$WIN_BIN/mirewing.exe" --uninstall >"$E2E_WORK/uninstall.out" 2>&1 || rc=$?
[ $rc = 0 ] || fail "--uninstall: exit $rc, $(cat "$E2E_WORK/uninstall.out")"
becomes saver 'C:\windows\system32\ribbons.scr' || fail "--uninstall: SCRNSAVE.EXE is '$(saver)', not the earlier one"
becomes active 0 || fail "--uninstall: ScreenSaveActive is '$(active)', not the earlier 0"
[ ! -e "$installed_unix" ] || fail "--uninstall left $installed_unix"
pass "--uninstall restores the earlier screensaver and removes the copy"

# Without an earlier choice the value goes again; a choice made after the install stays.
wine reg delete "$KEY" /v SCRNSAVE.EXE /f >/dev/null 2>&1
wine_run 120 "$WIN_BIN/mirewing.exe" --install >/dev/null 2>&1 || fail "--install without an earlier screensaver"
wine_run 120 "$WIN_BIN/mirewing.exe" --uninstall >/dev/null 2>&1 || fail "--uninstall"
becomes saver none || fail "--uninstall set '$(saver)' where there was no screensaver"
wine_run 120 "$WIN_BIN/mirewing.exe" --install >/dev/null 2>&1 || fail "--install"
wine reg add "$KEY" /v SCRNSAVE.EXE /d 'C:\windows\system32\mystify.scr' /f >/dev/null 2>&1
wine_run 120 "$WIN_BIN/mirewing.exe" --uninstall >"$E2E_WORK/uninstall2.out" 2>&1 || fail "--uninstall after another choice"
becomes saver 'C:\windows\system32\mystify.scr' || fail "--uninstall replaced the user's later choice: '$(saver)'"
grep -q "nicht der gewählte Bildschirmschoner" "$E2E_WORK/uninstall2.out" || fail "--uninstall: '$(cat "$E2E_WORK/uninstall2.out")'"
pass "--uninstall leaves no value where there was none, and a later choice of the user alone"
