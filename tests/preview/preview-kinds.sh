#!/bin/sh
# Runs `kyrhost preview` on a virtual display for each kind of plugin, with
# scripts: a mixer (two inputs, said so) and a source (none) each take a
# screenshot of the output alone, at the output's size; a script with a
# line that fails (a misspelt name) saves and loads a preset and ends the
# preview with status 1.
#   preview-kinds.sh KYRHOST PREVIEW_CHECK OUTDIR MIXER SOURCE
set -eu
kyrhost="$1"
check="$2"
out="$3"
mixer="$4"
source="$5"
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.txt

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT INT TERM
. "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb

for kind in mixer source; do
    plugin=$mixer
    [ "$kind" = source ] && plugin=$source
    printf '1 screenshot %s\n1.2 quit\n' "$out/$kind.png" >"$out/$kind-script.txt"
    "$kyrhost" preview --plugin "$plugin" --size 320x180 --script "$out/$kind-script.txt" >"$out/$kind.txt"
    cat "$out/$kind.txt"
    "$check" --size 320x180 "$out/$kind.png"
done
grep -q "is a mixer: its second input is the demo performer mirrored" "$out/mixer.txt"

printf '0.5 set Colums=3\n0.6 save %s\n0.7 load %s\n1 quit\n' "$out/preset.txt" "$out/preset.txt" >"$out/failing-script.txt"
status=0
"$kyrhost" preview --size 320x180 --script "$out/failing-script.txt" >"$out/failing.txt" 2>&1 || status=$?
cat "$out/failing.txt"
[ "$status" = 1 ] || { echo "a failed script line gave status $status, not 1"; exit 1; }
grep -q "did you mean 'Columns'" "$out/failing.txt"
grep -q "^Columns=" "$out/preset.txt"
echo "preview kinds: ok"
