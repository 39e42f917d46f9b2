# Three corners of the Linux program a user meets sooner or later:
# - the screensaver host ends a display mode with SIGTERM: exit code 0, nothing on standard error;
# - a photo whose pictures folder cannot be made is kept whole in the settings folder, and stats.log
#   and standard error say where it went;
# - F without xdg-open falls back to gio, and with neither says so in the log and on standard error.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$HOME" "$E2E_WORK/bin" "$E2E_WORK/gio.calls"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$E2E_WORK/bin"
export MESA_GL_VERSION_OVERRIDE=4.6
start_xvfb

# ---- SIGTERM in the display mode ----
"$LINUX_BIN" -root "${SMALL_FRAMES[@]}" >"$E2E_WORK/saver.out" 2>"$E2E_WORK/saver.err" &
pid=$!
wait_for_picture "$E2E_WORK/saver.png" 400 300 120 >/dev/null
kill -0 $pid 2>/dev/null || fail "the display mode ended by itself: $(cat "$E2E_WORK/saver.err")"
kill -TERM $pid
rc=0
wait $pid || rc=$?
[ $rc = 0 ] || fail "SIGTERM ended the display mode with exit code $rc"
[ ! -s "$E2E_WORK/saver.err" ] || fail "SIGTERM: the display mode wrote to standard error: $(cat "$E2E_WORK/saver.err")"
pass "SIGTERM ends the display mode quietly with exit code 0"

# ---- the photo when the pictures folder cannot be made ----
# The XDG pictures folder lies below a file, so neither it nor its Mirewing folder can be made.
touch "$HOME/not-a-folder"
echo 'XDG_PICTURES_DIR="$HOME/not-a-folder/Bilder"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
settings="$XDG_CONFIG_HOME/mirewing"
# A PATH with a stand-in gio that notes what it was asked to open, and no xdg-open.
cat >"$E2E_WORK/bin/gio" <<EOF
#!/bin/sh
echo "\$@" >>"$E2E_WORK/gio.calls"
EOF
chmod +x "$E2E_WORK/bin/gio"
PATH="$E2E_WORK/bin" "$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --nomusic --stats >"$E2E_WORK/photo.out" 2>"$E2E_WORK/photo.err" &
pid=$!
wid=$(wait_for_window 'Quorvane' 30)
[ -n "$wid" ] || { kill $pid; fail "no window"; }
wait_for_picture "$E2E_WORK/photo.png" 400 300 120 >/dev/null
xdotool key --window "$wid" p
photo=""
for _ in $(seq 1 240); do
    photo=$(find "$settings" -maxdepth 1 -name 'Mirewing_2*.jpg' | head -n 1)
    [ -n "$photo" ] && grep -q "im Einstellungsordner gespeichert" "$E2E_WORK/photo.err" && break
    sleep 0.5
done
[ -n "$photo" ] || { kill $pid; fail "the photo is not in the settings folder: $(ls "$settings")"; }
djpeg "$photo" >/dev/null || { kill $pid; fail "the photo in the settings folder is not whole"; }
line="Foto .* im Einstellungsordner gespeichert, der Bilderordner lie.*sich nicht anlegen: $photo"
grep -q "^$line\$" "$E2E_WORK/photo.err" || { kill $pid; fail "no line on standard error: $(cat "$E2E_WORK/photo.err")"; }
grep -q "s $line"$'\r''\?$' "$settings/stats.log" || { kill $pid; fail "no line in stats.log: $(tail -n 5 "$settings/stats.log")"; }
pass "a photo without a pictures folder is whole in the settings folder, and the log and standard error name it"

# ---- F: gio in place of xdg-open ----
xdotool key --window "$wid" f
for _ in $(seq 1 50); do
    [ -s "$E2E_WORK/gio.calls" ] && break
    sleep 0.2
done
[ "$(cat "$E2E_WORK/gio.calls" 2>/dev/null)" = "open $photo" ] || { kill $pid; fail "F did not open the photo with gio: '$(cat "$E2E_WORK/gio.calls" 2>/dev/null)'"; }
xdotool key --window "$wid" Escape
wait_for_exit $pid 30 || { kill $pid; fail "Esc did not end the program"; }
pass "F without xdg-open opens the newest photo with gio"

# ---- F with no viewer at all (a new run: no photo yet, so the folder) ----
rm -f "$E2E_WORK/bin/gio"
PATH="$E2E_WORK/bin" "$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --nomusic --stats >"$E2E_WORK/viewer.out" 2>"$E2E_WORK/viewer.err" &
pid=$!
wid=$(wait_for_window 'Quorvane' 30)
[ -n "$wid" ] || { kill $pid; fail "no window"; }
wait_for_picture "$E2E_WORK/viewer.png" 400 300 120 >/dev/null
xdotool key --window "$wid" f
for _ in $(seq 1 50); do
    grep -q "kein Bildbetrachter" "$E2E_WORK/viewer.err" && break
    sleep 0.2
done
grep -q "^Fotos ansehen: kein Bildbetrachter zu starten (unter Linux xdg-open oder gio) für $settings\$" "$E2E_WORK/viewer.err" ||
    { kill $pid; fail "F without a viewer: '$(cat "$E2E_WORK/viewer.err")'"; }
grep -q "kein Bildbetrachter" "$settings/stats.log" || { kill $pid; fail "F without a viewer: nothing in stats.log"; }
# The window stays: nothing opened that it would have made way for.
[ -n "$(xdotool search --onlyvisible --name 'Quorvane' 2>/dev/null)" ] || { kill $pid; fail "the window went away"; }
xdotool key --window "$wid" Escape
wait_for_exit $pid 30 || { kill $pid; fail "Esc did not end the program"; }
pass "F without any viewer says so on standard error and in stats.log"
