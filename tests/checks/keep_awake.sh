#!/usr/bin/env bash
# keep_awake.sh FOLDER...: fails (exit 1, naming file and line) when code in the folders asks the
# system to keep the display or the machine awake, or to hold off its screen saver or power
# saving. The program must never do that: a screensaver that keeps a computer from sleeping is
# the complaint people have most after the monitors.
set -euo pipefail
pattern='SetThreadExecutionState|ES_(DISPLAY|SYSTEM|AWAYMODE)_REQUIRED|Power(Create|Set)Request|PowerRequest(Display|System|AwayMode|Execution)Required'
pattern+='|XScreenSaverSuspend|XResetScreenSaver|XForceScreenSaver|XSetScreenSaver|DPMSDisable|DPMSForceLevel|DPMSSetTimeouts'
pattern+='|org\.freedesktop\.(ScreenSaver|PowerManagement)|org\.gnome\.SessionManager|[Ii]nhibit|idle_inhibit|SC_MONITORPOWER|SC_SCREENSAVE'
if grep -rnE --include='*.cpp' --include='*.h' --include='*.c' "$pattern" "$@"; then
    echo "FAIL: the lines above ask the system to stay awake" >&2
    exit 1
fi
echo "ok: nothing in $* keeps the system awake"
