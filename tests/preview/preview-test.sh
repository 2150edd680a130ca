#!/bin/sh
# Runs `kyrhost preview` on a virtual display with a script that takes a
# screenshot, changes parameters and takes another, then checks both.
#   preview-test.sh KYRHOST PREVIEW_CHECK OUTDIR [PREVIEW OPTION...]
# The options go to the preview (--plugin, --input). From the environment:
#   KYR_PREVIEW_RUN      a program to run kyrhost through (wine)
#   KYR_PREVIEW_SETS     the changes, NAME=VALUE words (default: fewer, brighter columns)
#   KYR_PREVIEW_ANY=1    another plugin: no gold columns looked for
#   KYR_PREVIEW_XVFB=0   the caller's display is used, no Xvfb started
# The preview's output is kept in OUTDIR/preview.txt.
set -eu
kyrhost="$1"
check="$2"
out="$3"
shift 3
mkdir -p "$out"
rm -f "$out/preview.png" "$out/preview_changed.png"
{
    echo "# A session without hands: the first look, then the changes."
    echo "4 screenshot $out/preview.png"
    for set in ${KYR_PREVIEW_SETS:-Columns=40 Gold=1}; do echo "4.2 set $set"; done
    echo "8 screenshot $out/preview_changed.png"
    echo "8.2 quit"
} >"$out/preview-script.txt"

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT INT TERM
if [ "${KYR_PREVIEW_XVFB:-1}" != 0 ]; then
    . "$(dirname "$0")/../../scripts/xvfb.sh"
    start_xvfb
fi

# shellcheck disable=SC2086
${KYR_PREVIEW_RUN:-} "$kyrhost" preview --size 1280x720 --with-ui --script "$out/preview-script.txt" "$@" >"$out/preview.txt"
cat "$out/preview.txt"
if [ "${KYR_PREVIEW_ANY:-0}" = 1 ]; then
    "$check" --any-plugin "$out/preview.png" "$out/preview_changed.png"
else
    "$check" "$out/preview.png" "$out/preview_changed.png"
fi
