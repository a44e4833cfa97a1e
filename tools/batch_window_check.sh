#!/usr/bin/env bash
# The batch window as a user on a small screen meets it: a private Xvfb screen of 1366x768 with the
# openbox window manager, the program at 2x (QT_SCALE_FACTOR=2) and then at 1x, in each language
# given, each time on a session bus with the accessibility bus (at-spi2-core).
# tests/tools/batch_window_check checks that the window lies on the screen with every button
# reachable and nothing to scroll sideways (the content within the window, the columns within the
# list), and saves the screen before and after a cancelled batch and at the buttons
# (OUT/LANGUAGE/batch-2x-1366x768.png, OUT/LANGUAGE/batch-2x-1366x768-cancelled.png,
# OUT/LANGUAGE/batch-2x-1366x768-buttons.png, and the same with 1366x768 at 1x); this script checks
# over AT-SPI (python3-pyatspi) that the batch window is a top-level window (role frame) named by its
# title. Exit status 1 when a check failed.
# usage: tools/batch_window_check.sh [OUTPUT_FOLDER (build/batch_window_check)] [LANGUAGE... (en_US de_DE pl_PL)]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/batch_window_check}")
languages=("${@:2}")
[ ${#languages[@]} -gt 0 ] || languages=(en_US de_DE pl_PL)
missing=()
for p in xvfb openbox at-spi2-core python3-pyatspi dbus; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/dev/null
  else sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/dev/null; fi
fi
# The build ./dev uses: ci under CI=true, else LOUDWISE_PRESET or dev.
preset=$([ -n "${CI:-}" ] && echo ci || echo "${LOUDWISE_PRESET:-dev}")
[ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target batch_window_check
# The ci build runs under ASan; what the X and font libraries keep until exit is not this check's.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
mkdir -p "$out"
disp=":$((90 + RANDOM % 400))"
Xvfb "$disp" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT
sleep 1
DISPLAY=$disp HOME=$home openbox >/dev/null 2>&1 &
wm=$!
sleep 1
export DISPLAY=$disp HOME=$home QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LOUDWISE_SOURCE_DIR=$PWD
status=0
for lang in "${languages[@]}"; do
for scale in 2 1; do
name=$([ $scale = 1 ] && echo 1366x768 || echo ${scale}x-1366x768)
echo "== $lang at ${scale}x"
mkdir -p "$out/$lang"
# One session bus for the program and the check, with the accessibility bus on it.
QT_SCALE_FACTOR=$scale dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  trap "kill \$launcher 2>/dev/null || true" EXIT
  for _ in $(seq 50); do dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break; sleep 0.1; done
  "$0" "$1" "$2" "$3" &
  app=$!
  for _ in $(seq 600); do [ -f "$1/ready" ] && break; kill -0 $app 2>/dev/null || break; sleep 0.1; done
  status=0
  /usr/bin/python3 - "$1" <<"PY" || status=1
import sys, pyatspi
def walk(node, depth=0):
    if depth > 2: return
    for child in node:
        if child is None: continue
        yield child
        yield from walk(child, depth + 1)
desktop = pyatspi.Registry.getDesktop(0)
frames = [n for app in desktop if app is not None for n in walk(app) if n.getRoleName() == "frame"]
names = [f.name for f in frames]
print("applications:", [a.name for a in desktop if a is not None])
print("frames:", names)
batch = [f for f in frames if f.name.startswith(("Batch", "Stapel", "Przetwarzanie"))]
main = [f for f in frames if " v" in f.name and f not in batch]
ok = len(batch) == 1 and len(main) == 1
print(("ok  " if ok else "FAIL") + " the batch window and the main window are frames with their titles")
sys.exit(0 if ok else 1)
PY
  touch "$1/checked"
  wait $app || status=1
  exit $status
' "build/$preset/tests/batch_window_check" "$out/$lang" "$lang" "$name" || status=1
done
done
exit $status
