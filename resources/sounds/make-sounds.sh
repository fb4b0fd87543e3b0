#!/bin/sh
# Makes the program's sounds with sox: a new draw (two soft notes), a hit (a
# rising major arpeggio) and a miss (two falling low notes). Mono, 16 bit,
# 22050 Hz, no dither, so the same sox makes the same bytes.
#   make-sounds.sh SOX OUTPUT_DIR
set -eu
sox=$1
out=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# note NAME SECONDS HZ [SHAPE]: one plucked note with a short fade out.
note() {
    "$sox" -D -n -r 22050 -b 16 -c 1 "$tmp/$1.wav" synth "$2" "${4:-pluck}" "$3" \
        fade q 0.004 "$2" 0.05
}

note d1 0.14 784
note d2 0.22 1175
"$sox" -D "$tmp/d1.wav" "$tmp/d2.wav" "$out/draw.wav" gain -n -6

note h1 0.09 1047
note h2 0.09 1319
note h3 0.09 1568
note h4 0.30 2093
"$sox" -D "$tmp/h1.wav" "$tmp/h2.wav" "$tmp/h3.wav" "$tmp/h4.wav" "$out/hit.wav" gain -n -4

note m1 0.18 392 triangle
note m2 0.34 294 triangle
"$sox" -D "$tmp/m1.wav" "$tmp/m2.wav" "$out/miss.wav" gain -n -6
