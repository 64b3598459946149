#!/bin/sh
# Regenerates Shellforge.ico and banner.jpg with ImageMagick 6 (convert).
# Not run by the build; the generated files are committed.
set -eu
cd "$(dirname "$0")"

FONT_BOLD=${FONT_BOLD:-/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf}
FONT=${FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Icon: a green turtle shell (hexagon scutes, yellow rim) on an anvil-orange tile, drawn on a
# 256 grid and scaled per size; small sizes get thicker lines so they stay legible.
icon() {
    size=$1 line=$2 detail=$3
    s=$(awk "BEGIN { print $size / 256 }")
    scutes="line 174,134 212,134 line 151,174 172,204 line 105,174 84,204
            line 82,134 44,134 line 105,94 84,64 line 151,94 172,64"
    case $detail in
    2)  shell="stroke '#0F3D12' stroke-width $line fill '#E3C25A'
               ellipse 128,134 112,100 0,360
               fill '#3FA33A' ellipse 128,134 84,72 0,360
               fill none $scutes
               fill '#7FD35A'" ;;
    # A yellow rim would only blur into the outline at these sizes.
    1)  shell="stroke '#0F3D12' stroke-width $line fill '#3FA33A'
               ellipse 128,134 108,96 0,360
               fill none $scutes
               fill '#7FD35A'" ;;
    *)  shell="stroke '#0F3D12' stroke-width $line fill '#3FA33A'
               ellipse 128,134 108,96 0,360
               stroke-width $((line * 3 / 4)) fill '#9BEA72'" ;;
    esac
    convert -size "${size}x${size}" xc:none \
        -draw "scale $s,$s
               stroke '#7A2E06' stroke-width $line fill '#EE7A1E'
               roundrectangle 6,6 250,250 44,44
               stroke none fill '#FFB347'
               roundrectangle 20,18 236,60 26,26
               $shell
               polygon 174,134 151,174 105,174 82,134 105,94 151,94" \
        "PNG32:$TMP/icon-$size.png"
}

icon 16 22 0
icon 24 18 1
icon 32 14 2
icon 48 12 2
icon 256 10 2
convert "$TMP/icon-16.png" "$TMP/icon-24.png" "$TMP/icon-32.png" \
        "$TMP/icon-48.png" "$TMP/icon-256.png" Shellforge.ico

# Banner for the About box: 313x48 baseline JPEG, deep green to teal.
convert -size 48x313 gradient:'#0B4D1E'-'#0E7C7B' -rotate -90 \
    -font "$FONT_BOLD" -pointsize 28 \
    -fill '#00000066' -annotate +15+36 'Shellforge' \
    -fill white -annotate +13+34 'Shellforge' \
    -font "$FONT" -pointsize 12 -fill '#D8F5E6' \
    -gravity SouthEast -annotate +12+9 'save state editor' \
    -strip -colorspace sRGB -interlace none -sampling-factor 2x2 -quality 90 \
    banner.jpg
