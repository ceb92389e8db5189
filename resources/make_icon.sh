#!/bin/sh
# Writes the shell's icon file: one 32x32 image of 32 bits per pixel, a white diamond
# outline on a teal square with rounded corners. Plain POSIX sh so that every build
# host produces the same bytes; each byte is written as an octal escape of printf.
set -eu
out=$1

{
    # ICONDIR: reserved, type 1 (icon), one image.
    printf '\000\000\001\000\001\000'
    # ICONDIRENTRY: 32x32, no palette, 1 plane, 32 bpp, 4264 bytes of image at offset 22.
    printf '\040\040\000\000\001\000\040\000\250\020\000\000\026\000\000\000'
    # BITMAPINFOHEADER: 40 bytes, 32 wide, 64 high (colour and mask), 1 plane, 32 bpp,
    # uncompressed; the remaining fields are zero.
    printf '\050\000\000\000\040\000\000\000\100\000\000\000\001\000\040\000'
    printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
    printf '\000\000\000\000\000\000\000\000'

    # Colour rows, bottom row first, pixels as blue, green, red, alpha. Coordinates are
    # doubled around the centre (odd values from -31 to 31) so the mark is symmetric.
    row=31
    while [ "$row" -ge 0 ]; do
        col=0
        while [ "$col" -lt 32 ]; do
            dx=$((2 * col - 31)); [ "$dx" -lt 0 ] && dx=$((-dx))
            dy=$((2 * row - 31)); [ "$dy" -lt 0 ] && dy=$((-dy))
            cx=$((dx - 20)); cy=$((dy - 20))
            if [ "$cx" -gt 0 ] && [ "$cy" -gt 0 ] && [ $((cx * cx + cy * cy)) -gt 144 ]; then
                printf '\000\000\000\000'
            elif [ $((dx + dy)) -le 22 ] && [ $((dx + dy)) -ge 12 ]; then
                printf '\377\377\377\377'
            else
                printf '\156\166\017\377'
            fi
            col=$((col + 1))
        done
        row=$((row - 1))
    done

    # Mask rows: all zero, the alpha channel decides transparency.
    i=0
    while [ "$i" -lt 8 ]; do
        printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
        i=$((i + 1))
    done
} >"$out"
