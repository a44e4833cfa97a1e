#!/usr/bin/env bash
# Takes the loudness graph's pictures for docs/ (graph-*.png): a private Xvfb screen of 1366x768
# with the openbox window manager, the desktop's theme dark (GTK's Adwaita dark through Qt's gtk3
# platform theme, a dark openbox theme and desktop), the program at 2x, in German.
# usage: tools/graph_shots.sh [OUTPUT_FOLDER (docs)] [LANGUAGE (de_DE)]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs}") lang=${2:-de_DE}
preset=dev
[ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target graph_shots
disp=":$((90 + RANDOM % 400))"
home=$(mktemp -d)
Xvfb "$disp" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT
sleep 1
mkdir -p "$home/.config/openbox"
sed 's#<name>Clearlooks</name>#<name>Onyx</name>#' /etc/xdg/openbox/rc.xml > "$home/.config/openbox/rc.xml"
DISPLAY=$disp HOME=$home openbox --config-file "$home/.config/openbox/rc.xml" >/dev/null 2>&1 &
wm=$!
DISPLAY=$disp xsetroot -solid '#1e1f22'
sleep 1
DISPLAY=$disp HOME=$home QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark QT_SCALE_FACTOR=2 \
  LOUDWISE_SOURCE_DIR=$PWD "build/$preset/tests/graph_shots" "$out" "$lang"
