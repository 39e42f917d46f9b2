#!/usr/bin/env bash
# Makes the desktop icons (desktop/icons/mirewing-SIZE.png) and the Windows program icon
# (platform/win32/mirewing.ico) from the logo's run-length table: the mark without its name, on a
# rounded forest-green tile so that the white feathers also read on light panels.
# Needs python3 and ImageMagick; run it again after changing the logo (tools/logo_drawing.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/logo.rgba" <<'PY'
import re, sys
text = open('renderer/logo_runs.cpp').read()
body = text[text.index('kLogoRuns[] = {') + 15:]
values = [int(v) for v in re.findall(r'\d+', body[:body.index('};')])]
pixels = bytearray()
for count, value in zip(values[0::2], values[1::2]):
    colour = (74, 143, 231) if value & 128 else (255, 255, 255)
    pixels += bytes(colour + (round((value & 127) * 255 / 127),)) * count
assert len(pixels) == 303 * 279 * 4, len(pixels)
open(sys.argv[1], 'wb').write(pixels)
PY
convert -size 303x279 -depth 8 "rgba:$work/logo.rgba" -crop 303x236+0+0 +repage -resize 270x270 "$work/mark.png"
convert -size 320x320 xc:none -fill '#173a22' -draw "roundrectangle 0,0 319,319 56,56" "$work/tile.png"
convert "$work/tile.png" "$work/mark.png" -gravity center -geometry +0+6 -composite "$work/icon.png"
for size in 16 32 48 256; do
    convert "$work/icon.png" -filter Lanczos -resize "${size}x${size}" -define png:color-type=6 \
        "desktop/icons/mirewing-$size.png"
done
convert desktop/icons/mirewing-16.png desktop/icons/mirewing-32.png desktop/icons/mirewing-48.png \
    desktop/icons/mirewing-256.png platform/win32/mirewing.ico
