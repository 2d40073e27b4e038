#!/usr/bin/env bash
# Draws the two logos of the about panel and the main window into resources/
# (ImageMagick): the maker's and a distributor's.
set -euo pipefail
cd "$(dirname "$0")/../resources"
draw() {  # file colour big-text small-text small-size
  convert -size 560x220 xc:none -fill "$2" -draw "roundrectangle 8,8 552,212 30,30" \
    -fill white -font DejaVu-Sans-Bold -gravity center \
    -pointsize 96 -annotate +0-20 "$3" -pointsize "$5" -annotate +0+70 "$4" \
    -resize 280x110 "$1"
}
draw logo_fabricante.png '#1F4E8C' VEXA "METERING SYSTEMS" 30
draw logo_distribuidor.png '#2E7D32' MDS "METER DISTRIBUTION SERVICES" 26
