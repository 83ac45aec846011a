#!/usr/bin/env bash
# Makes the icon sizes for the desktop's icon theme from res/dulcora.png, which is itself the
# 64x64 icon. Run again after changing that picture and commit the results; the same ImageMagick
# makes the same bytes, since no time stamp or other metadata goes into the files.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 128 256; do
    convert ../dulcora.png -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time \
        "PNG32:dulcora-$size.png"
done
