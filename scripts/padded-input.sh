#!/bin/sh
# The same picture handed in a padded texture (its margin opaque, as hosts
# that round textures up hand it) and in a texture of its own size: for each
# output size, render scale and scope, the largest difference of any pixel
# of any frame and how many pixels differ by more than 2/255, and the
# fragments shaded per output pixel of each (kyrhost cost).
#   scripts/padded-input.sh [BUILD] [MARGIN]   (defaults: build, 100x60)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
MARGIN=${2:-100x60}
K=$BUILD/tools/kyrhost
[ -x "$K" ] || { echo "padded-input: no $K (build first)" >&2; exit 2; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
export FX_DEMO_CLOCK=1

printf '%-10s %-6s %-11s %6s %10s %10s %10s\n' size scale scope worst "px > 2" "frag exact" "frag pad"
for size in 1280x720 1920x1080 3840x2160; do
    case $size in 1280x720) frames=12 ;; 1920x1080) frames=8 ;; *) frames=4 ;; esac
    for scale in Auto Full 75% 50%; do
        for scope in Person "Full Frame"; do
            for how in exact padded; do
                margin=0x0
                [ $how = padded ] && margin=$MARGIN
                "$K" render --size "$size" --frames $frames --background none --quiet -y --out "$OUT/$how" \
                    --input-margin "$margin" --set "Render_Scale=$scale" --set "Scope=$scope" >/dev/null
                "$K" cost --size "$size" --frames 3 --families none --input-margin "$margin" \
                    --set "Render_Scale=$scale" --set "Scope=$scope" >"$OUT/$how.cost"
            done
            worst=0
            above=0
            for f in "$OUT"/exact/*.png; do
                line=$("$K" compare "$f" "$OUT/padded/$(basename "$f")" 2 || true)
                d=$(echo "$line" | sed -n 's/^max \([0-9]*\).*/\1/p')
                n=$(echo "$line" | sed -n 's/.*, \([0-9]*\) of .*/\1/p')
                [ "$d" -gt "$worst" ] && worst=$d
                above=$((above + ${n:-0}))
            done
            fe=$(awk '/^total per output pixel/ {print $5}' "$OUT/exact.cost")
            fp=$(awk '/^total per output pixel/ {print $5}' "$OUT/padded.cost")
            printf '%-10s %-6s %-11s %6s %10s %10s %10s\n' "$size" "$scale" "$scope" "$worst" "$above" "$fe" "$fp"
        done
    done
done
