#!/usr/bin/env bash
# Renders the application icon from its source picture ostrel-decoder.svg into the PNG
# sizes the Linux desktop uses and the multi-size ostrel-decoder.ico of the Windows program.
# The rendered files are committed; run this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" ostrel-decoder.svg -o "ostrel-decoder-${s}.png"
done
convert ostrel-decoder-{16,24,32,48,64,256}.png ostrel-decoder.ico
