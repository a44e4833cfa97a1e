#!/usr/bin/env bash
# Starts a program under a private Xvfb display, waits for its window and saves a screenshot.
# usage: tools/screenshot.sh PROGRAM OUT.png [SECONDS]
set -euo pipefail
prog=$1 out=$2 wait=${3:-3}
disp=":$((90 + RANDOM % 400))"
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$disp "$prog" &
app=$!
sleep "$wait"
DISPLAY=$disp import -window root "$out"
# The display has no window manager: cut away the empty (black) screen around the window.
convert "$out" -trim +repage "$out"
echo "saved $out"
