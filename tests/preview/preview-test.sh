#!/bin/sh
# Runs `kyrhost preview` on a virtual display with a script that takes a
# screenshot, changes parameters and takes another, then checks both.
#   preview-test.sh KYRHOST PREVIEW_CHECK OUTDIR
set -eu
kyrhost="$1"
check="$2"
out="$3"
mkdir -p "$out"
rm -f "$out/preview.png" "$out/preview_changed.png"
cat >"$out/preview-script.txt" <<SCRIPT
# A session without hands: the default look, then fewer, brighter columns.
3 screenshot $out/preview.png
3.2 set Columns=40
3.2 set Gold=1
6 screenshot $out/preview_changed.png
6.2 quit
SCRIPT

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT INT TERM
. "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb

"$kyrhost" preview --size 1280x720 --script "$out/preview-script.txt"
"$check" "$out/preview.png" "$out/preview_changed.png"
