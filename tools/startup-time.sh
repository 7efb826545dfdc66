#!/usr/bin/env bash
# Measures the time from starting the program to its main window being mapped
# on an X display (Xvfb), over several runs.
#   tools/startup-time.sh [RUNS] [BUILD_DIR]
set -euo pipefail
runs=${1:-5}
build=${2:-build}
prog="$build/shell/vexi-image"
tmp=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$tmp"' EXIT
sleep 1
export DISPLAY=$display XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  "$prog" >/dev/null 2>&1 &
  app=$!
  until xdotool search --onlyvisible --name '^Vexi Image$' >/dev/null 2>&1; do sleep 0.01; done
  end=$(date +%s%N)
  echo "run $i: $(( (end - start) / 1000000 )) ms"
  kill $app; wait $app 2>/dev/null || true
done
