#!/usr/bin/env bash
# Draws the two images the window shows, with ImageMagick:
#   app_logo.png                 the window icon: a lens mark on a green tile
#   orvantis_logo_header.png     a white wordmark on transparent ground, for the dark header
# Run again after changing a colour or a size; commit the PNGs it writes.
set -euo pipefail
cd "$(dirname "$0")"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
green='#5C9E1D'

# Drawn at 4x and scaled down, for smooth edges.
convert -size 1024x1024 xc:none \
  -fill "$green" -draw "roundrectangle 32,32 991,991 180,180" \
  -fill none -stroke white -strokewidth 72 -draw "circle 512,512 512,232" \
  -fill white -stroke none -draw "circle 512,512 512,402" \
  -fill "$green" -draw "circle 560,464 560,440" \
  -resize 256x256 -strip PNG32:app_logo.png

convert -background none -fill white -font "$font" -pointsize 136 -kerning 14 \
  label:ORVANTIS -trim +repage -resize x36 \
  \( -size 52x36 xc:none -fill none -stroke white -strokewidth 5 -draw "circle 18,18 18,3" \
     -fill white -stroke none -draw "circle 18,18 18,11" \) \
  +swap -background none +append -strip PNG32:orvantis_logo_header.png
