#!/usr/bin/env bash
# packaging/icons/render.sh: renders loudwise.svg into the PNG sizes of the hicolor icon theme
# (png/NxN.png) and the Windows icon (loudwise.ico). Run it after changing the SVG; the results are
# kept in the repository, so a build needs neither librsvg nor ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
for tool in rsvg-convert convert; do
  command -v "$tool" >/dev/null || { echo "render.sh: needs $tool (librsvg2-bin, imagemagick)" >&2; exit 1; }
done
mkdir -p png
for size in 16 22 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" loudwise.svg -o "png/${size}x${size}.png"
done
# The sizes Windows picks from for the file manager, the taskbar and the installer.
convert png/16x16.png png/24x24.png png/32x32.png png/48x48.png png/64x64.png png/256x256.png loudwise.ico
