# Photos of the Linux program under Xvfb: the photo key writes a JPEG of at least 3840 x 2160 into
# the XDG pictures folder's "Mirewing" subfolder that djpeg decodes and whose Exif exiftool reads;
# several presses give files of their own; the viewer key opens the folder before the first photo
# and the newest photo after it (a stand-in xdg-open records what it is given); stats.log has the
# photo lines and the periodic lines; Esc waits for the writer and exits 0.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
rm -rf "$XDG_CONFIG_HOME" "$HOME" "$E2E_WORK/bin"
mkdir -p "$HOME/.config" "$HOME/Bilder" "$E2E_WORK/bin"
# The XDG pictures folder of a German desktop; the program creates "Mirewing" inside.
export XDG_CONFIG_HOME="$HOME/.config"
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
photos="$HOME/Bilder/Mirewing"
opened="$E2E_WORK/opened.txt"
rm -f "$opened"
cat >"$E2E_WORK/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$opened.part" && mv "$opened.part" "$opened"
EOS
chmod +x "$E2E_WORK/bin/xdg-open"
export PATH="$E2E_WORK/bin:$PATH"

start_xvfb
export MESA_GL_VERSION_OVERRIDE=4.6
"$LINUX_BIN" --windowed "${SMALL_FRAMES[@]}" --stats --nomusic >"$E2E_WORK/photos.out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; cleanup_display' EXIT
wid=$(wait_for_window 'Quorvane' 20)
[ -n "$wid" ] || fail "no window appeared"
pixel=$(wait_for_picture "$E2E_WORK/window.png" 200 200 120)
[ "$pixel" -gt 30 ] || fail "no picture in the window"

# Before the first photo the viewer key opens the folder.
xdotool key --window "$wid" f
for _ in $(seq 1 300); do [ -f "$opened" ] && break; sleep 0.1; done
[ "$(cat "$opened" 2>/dev/null)" = "$(printf '1\n%s' "$photos")" ] || fail "the viewer key opened: $(cat "$opened" 2>&1)"
rm -f "$opened"
pass "before any photo the viewer key opens $photos"

# Three presses, each once the photo before it is on disk: three files, none replacing another.
# (A press while a photo is still being read back is taken when it is done; on software rendering
# a photo frame of 3840 x 2160 takes many seconds, so presses in quick succession would merge.)
log="$XDG_CONFIG_HOME/mirewing/stats.log"
jpegs() { ls "$photos" 2>/dev/null | grep -c '\.jpg$' || true; }
for n in 1 2 3; do
    xdotool key --window "$wid" p
    for _ in $(seq 1 1200); do [ "$(jpegs)" -ge "$n" ] && break; sleep 0.5; done
    [ "$(jpegs)" = "$n" ] || fail "after press $n there are $(jpegs) photos: $(ls "$photos")"
done
files=$(ls "$photos" | grep '\.jpg$')
[ "$(grep -c ' Foto ' "$log")" = 3 ] || fail "photo lines in stats.log: $(grep ' Foto ' "$log")"
ls "$photos" | grep -q '~' && fail "temporary files left: $(ls "$photos")"
# Names: Mirewing_<stamp>.jpg, and _2, _3 for further photos of the same second.
for stamp in $(echo "$files" | sed -E 's/^Mirewing_([0-9-]+_[0-9-]+)(_[0-9]+)?\.jpg$/\1/' | sort -u); do
    [[ "$stamp" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}$ ]] || fail "unexpected name: $files"
    same=$(echo "$files" | grep -c "^Mirewing_${stamp}" || true)
    expected=$(for n in $(seq 1 "$same"); do [ "$n" = 1 ] && echo "Mirewing_$stamp.jpg" || echo "Mirewing_${stamp}_$n.jpg"; done)
    [ "$(echo "$files" | grep "^Mirewing_${stamp}" | sort)" = "$(echo "$expected" | sort)" ] || fail "names of one second: $files"
    grep -q "^t= *[0-9]*\.[0-9]s Foto $stamp"$'\r$' "$log" || fail "no log line for $stamp"
done
pass "three presses: three photos, named $(echo $files)"

first="$photos/$(echo "$files" | head -n 1)"
djpeg "$first" >"$E2E_WORK/photo.ppm" || fail "djpeg cannot decode $first"
[ "$(head -c 2 "$E2E_WORK/photo.ppm")" = P6 ] || fail "$first does not decode to a picture"
[ "$(identify -format '%w %h' "$E2E_WORK/photo.ppm")" = "3840 2160" ] || fail "size: $(identify "$E2E_WORK/photo.ppm")"
exif() { exiftool -s3 -"$1" "$first"; }
[ "$(exif Make)" = Quorvane ] || fail "Make: $(exif Make)"
[ "$(exif Model)" = Mirewing ] || fail "Model: $(exif Model)"
[ "$(exif Software)" = "Quorvane Mirewing 0.1.0" ] || fail "Software: $(exif Software)"
[ "$(exif Artist)" = "Quorvane Mirewing" ] || fail "Artist: $(exif Artist)"
[[ "$(exif Copyright)" =~ ^Mirewing\ -\ [0-9A-Z]{5}-[0-9A-Z]{5}-[0-9A-Z]{5}-[0-9A-Z]{5}$ ]] || fail "Copyright: $(exif Copyright)"
stamp=$(basename "$first" | sed -E 's/^Mirewing_([0-9-]+)_([0-9]+)-([0-9]+)-([0-9]+).*/\1 \2:\3:\4/; s/-/:/g')
[ "$(exif DateTimeOriginal)" = "$stamp" ] || fail "DateTimeOriginal $(exif DateTimeOriginal), name says $stamp"
[ "$(exif ModifyDate)" = "$stamp" ] || fail "ModifyDate: $(exif ModifyDate)"
code=$(exif Copyright | sed 's/^Mirewing - //')
[[ "$(exif Comment)" =~ ^Quorvane\ Mirewing\ 0\.1\.0\ \|\ Seed\ [0-9]+\ \|\ Tageszeit\ [0-9]{1,2}:[0-9]{2}\ \|\ Ort\ -?[0-9]+\ -?[0-9]+\ \|\ Hoehe\ -?[0-9]+\ m\ \|\ Ortscode\ $code$ ]] \
    || fail "Comment: $(exif Comment)"
pass "the photo: 3840x2160 that djpeg decodes; Exif make, model, software, artist, rights, dates and the description"

# The viewer key now opens the newest photo.
xdotool key --window "$wid" f
for _ in $(seq 1 300); do [ -f "$opened" ] && break; sleep 0.1; done
newest="$photos/$(ls -t "$photos" | grep '\.jpg$' | head -n 1)"
[ "$(cat "$opened" 2>/dev/null)" = "$(printf '1\n%s' "$newest")" ] || fail "the viewer key opened: $(cat "$opened" 2>&1), not $newest"
pass "the viewer key opens the newest photo with xdg-open"

# The periodic lines every 2 s (no music: audio is off).
for _ in $(seq 1 120); do grep -q 'fps=' "$log" && break; sleep 0.5; done
LINE_RE='^t= *[0-9]+\.[0-9]s fps= *[0-9]+\.[0-9] worst= *[0-9]+\.[0-9]ms cpu= *[0-9]+\.[0-9]{2}ms gpu= *[0-9]+\.[0-9]{2}ms q=Minimal patches= *[0-9]+ hoehe=(tief  |mittel|hoch  ) y= *-?[0-9]+\.[0-9] sonne= *-?[0-9]+'$'\r$'
grep -Eq "$LINE_RE" "$log" || fail "no periodic line: $(cat "$log")"
pass "periodic statistics lines"

xdotool key --window "$wid" Escape
wait_for_exit $pid 120 || fail "Esc did not end the program"
set +e
wait $pid
rc=$?
set -e
[ "$rc" = 0 ] || fail "exit code $rc"
pass "Esc ends the program with exit 0"
