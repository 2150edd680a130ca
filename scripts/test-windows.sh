#!/bin/sh
# Runs the Windows test suites against the DLL under Wine, and checks that
# kyrhost.exe renders the same frames as the Linux build for the same
# input and host time. Starts its own Xvfb and a private Wine prefix and
# stops both. Expects ./scripts/build-windows.sh and the Linux build
# (build/) to have run.
set -eu
cd "$(dirname "$0")/.."
root="$PWD"

export WINEPREFIX="$root/build-windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

. "$root/scripts/xvfb.sh"
start_xvfb

wineboot --init >/dev/null 2>&1 || true

(cd build-windows && ctest --output-on-failure -j2)

# The same demo frames through the Linux library and through the DLL, plain,
# with debris, and a frame of a clip keyed by the person matte.
out="build-windows/frames"
rm -rf "$out"
for look in plain debris matte; do
    set --
    if [ "$look" = debris ]; then set -- --set Material=Auto --set Debris=0.8; fi
    if [ "$look" = matte ]; then set -- --set "Mask_Source=Person Matte" --input tests/data/matte/megamind_05.png; fi
    ./build/tools/kyrhost render --frames 8 --fps 15 --size 320x180 --out "$out/linux-$look" --quiet "$@"
    wine build-windows/tools/kyrhost.exe render --plugin build-windows/KyrStrataflux.dll \
        --frames 8 --fps 15 --size 320x180 --out "$out/windows-$look" --quiet "$@"
    for i in 1 4 8; do
        f=$(printf 'frame_%04d.png' "$i")
        printf '%s %s: ' "$look" "$f"
        ./build/tools/kyrhost compare "$out/linux-$look/$f" "$out/windows-$look/$f" 2
    done
done
echo "test-windows: DLL frames match the Linux library's"

# The preview in a window under Wine, driven by a script as on Linux: the
# demo performer's gold columns, then fewer, brighter columns. Asked for a
# video with no ffmpeg.exe about, it says so in one line and plays the demo.
# Then a DLL of another maker's (a probe plugin): its panel, and its picture
# changing with its gain.
preview="$root/tests/preview/preview-test.sh"
KYR_PREVIEW_RUN=wine KYR_PREVIEW_XVFB=0 sh "$preview" build-windows/tools/kyrhost.exe ./build/tests/preview_check \
    build-windows/preview --plugin build-windows/KyrStrataflux.dll --input build-windows/preview/clip.mp4
grep -q "no ffmpeg to read .*clip.mp4.*; playing the demo performer" build-windows/preview/preview.txt
KYR_PREVIEW_RUN=wine KYR_PREVIEW_XVFB=0 KYR_PREVIEW_SETS=Gain=1 KYR_PREVIEW_ANY=1 sh "$preview" \
    build-windows/tools/kyrhost.exe ./build/tests/preview_check build-windows/preview-probe \
    --plugin build-windows/tests/probe_none.dll
echo "test-windows: the preview plays our DLL and another under Wine"
