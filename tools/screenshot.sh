#!/usr/bin/env bash
# Takes a screenshot of the running program with a FITS image open, the way a
# user sees it: starts Xvfb, the program, opens the file through File > Open
# with the keyboard, and saves the whole screen.
#   tools/screenshot.sh FILE.fit OUT.png [BUILD_DIR]
# SCREEN=WxH sets the screen size (default 1600x1000); FILE "-" takes the
# screenshot of the fresh start with nothing opened.
set -euo pipefail
file=$1
[ "$file" = - ] || file=$(readlink -f "$file")
out=$2
build=${3:-build}
prog="$build/shell/vexi-image"
[ -x "$prog" ] || { echo "build the program first ($prog missing)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'kill $app $wm $xvfb 2>/dev/null || true; rm -rf "$tmp"' EXIT
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 "${SCREEN:-1600x1000}x24" >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
wm=0
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 0.5; fi
"$prog" >/dev/null 2>&1 &
app=$!
sleep 2
xdotool search --sync --name "Vexi Image" windowactivate --sync 2>/dev/null || true
if [ "$file" != - ]; then
    xdotool key ctrl+o
    sleep 1
    xdotool type --delay 20 "$file"
    xdotool key Return
    sleep 3
fi
import -window root "$out"
echo "wrote $out"
