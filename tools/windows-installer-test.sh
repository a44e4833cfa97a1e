#!/usr/bin/env bash
# tools/windows-installer-test.sh SETUP VERSION WORK
#
# The Windows installer as a user meets it, under wine, in a fresh prefix in WORK (run by
# tools/windows.sh installer-test, which gives it DISPLAY, an Xvfb screen):
#   - the installer's first page is drawn (WORK/installer.png), then the installer runs silently
#     (/S /DESKTOP): the files, the Start-menu and desktop shortcuts and the Add/Remove Programs
#     entry with its version are there;
#   - the installed loudwise-cli.exe, started from another folder, finds its languages and the
#     ffmpeg.exe beside it, measures a tone made by that ffmpeg.exe (-20 LUFS) and normalises it
#     (-16 LUFS), and logs into %APPDATA%\Loudwise;
#   - the window starts through the Start-menu shortcut, with its English title (WORK/window.png),
#     and quits on Ctrl+Q, leaving its state in %APPDATA%\Loudwise;
#   - the silent uninstall removes the folder, the shortcuts and the entry, and nothing but the
#     user's settings and logs stays;
#   - for all users (/S /ALLUSERS): Program Files, the all-users Start menu and HKLM, removed again.
set -euo pipefail

SETUP=$1
VERSION=$2
WORK=$3
[ -f "$SETUP" ] || { echo "installer-test: no $SETUP" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "installer-test: needs DISPLAY" >&2; exit 2; }
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=/usr/lib/wine/wine64
fail() { echo "installer-test: FAILED: $*" >&2; exit 1; }
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# The output through a file: a console host wine starts may outlive the program and hold a pipe.
wine_run() {
  local out rc=0
  out=$(mktemp "${TMPDIR:-/tmp}/installer-test.XXXXXX")
  "$WINE" "$@" >"$out" 2>&1 || rc=$?
  cat "$out"
  rm -f "$out"
  return "$rc"
}
APP_PID=
cleanup() {
  [ -z "$APP_PID" ] || kill "$APP_PID" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

rm -rf "$WORK" && mkdir -p "$WORK/audio" "$WORK/elsewhere"
wineboot -i >/dev/null 2>&1 || true
for font in Arial Helvetica; do   # Liberation Sans has Arial's metrics; wine has no Arial
  wine_run reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d 'Liberation Sans' /f >/dev/null
done
DRIVE_C=$WINEPREFIX/drive_c
USER_DIR=$(find "$DRIVE_C/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
APPDATA=$USER_DIR/AppData/Roaming
INSTDIR=$USER_DIR/AppData/Local/Programs/Loudwise
START_MENU="$APPDATA/Microsoft/Windows/Start Menu/Programs"
UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Loudwise'
# Wine's own folder changes by itself; the rest is compared before and after.
listing() { (cd "$DRIVE_C" && find . -path ./windows -prune -o -print | sort); }
listing > "$WORK/files-before.txt"

echo "-- the installer's first page"
"$WINE" "$SETUP" >/dev/null 2>&1 &
APP_PID=$!
wid=$(timeout 60 xdotool search --sync --name "^Loudwise $VERSION Setup: " | head -1) || true
[ -n "$wid" ] || fail "no installer window 'Loudwise $VERSION Setup: ...' within 60 s"
xdotool getwindowname "$wid"
sleep 1
import -window "$wid" "$WORK/installer.png"
echo "picture: $WORK/installer.png"
kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=
wineserver -k 2>/dev/null || true

echo "-- silent install"
wine_run "$SETUP" /S /DESKTOP || fail "the silent install exited with $?"
for f in loudwise.exe loudwise-cli.exe ffmpeg.exe ffplay.exe ffprobe.exe uninstall.exe Qt6Core.dll \
         platforms/qwindows.dll lang/en_US.json lang/de_DE.json lang/pl_PL.json LICENSE.txt \
         THIRD-PARTY-NOTICES.txt licenses/SOURCES.txt licenses/ffmpeg/COPYING.LGPLv2.1; do
  [ -f "$INSTDIR/$f" ] || fail "not installed: $f"
done
[ -f "$START_MENU/Loudwise.lnk" ] || fail "no Start-menu entry"
[ -f "$USER_DIR/Desktop/Loudwise.lnk" ] || fail "no desktop shortcut (/DESKTOP)"
entry=$(wine_run reg query "$UNINSTALL_KEY" | tr -d '\r')
echo "$entry" | grep -E 'DisplayName|DisplayVersion|UninstallString|InstallLocation'
echo "$entry" | grep -q "DisplayVersion[[:space:]]*REG_SZ[[:space:]]*$VERSION\$" ||
  fail "Add/Remove Programs has no version $VERSION"
echo "installed into ${INSTDIR#"$DRIVE_C"/}: $(find "$INSTDIR" -type f | wc -l) files, $(du -sh "$INSTDIR" | cut -f1)"

echo "-- the installed command line, from another folder, with the bundled ffmpeg.exe"
tone=$WORK/audio/tone.wav
# A stereo sine of amplitude 0.1 (-20 dBFS) measures -20 LUFS.
wine_run "$INSTDIR/ffmpeg.exe" -nostdin -hide_banner -loglevel error -f lavfi \
  -i 'aevalsrc=0.1*sin(2*PI*997*t)|0.1*sin(2*PI*997*t):s=48000:d=6' -c:a pcm_s16le "$(winpath "$tone")" ||
  fail "the bundled ffmpeg.exe made no tone"
lufs_of() { tr -d '\r' | sed -n 's/.*Integrated loudness: \(-[0-9.]*\) LUFS.*/\1/p'; }
out=$(cd "$WORK/elsewhere" && wine_run "$INSTDIR/loudwise-cli.exe" analyze "$(winpath "$tone")") ||
  fail "analyze: $out"
echo "$out"
lufs=$(echo "$out" | lufs_of)
awk -v v="$lufs" 'BEGIN { exit !(v > -20.3 && v < -19.7) }' || fail "the tone measured '$lufs' LUFS, not -20"
out=$(cd "$WORK/elsewhere" && wine_run "$INSTDIR/loudwise-cli.exe" normalize --lufs -16 --format MP3 "$(winpath "$tone")") ||
  fail "normalize: $out"
echo "$out"
[ -f "$WORK/audio/tone-Normalized.mp3" ] || fail "normalize wrote no tone-Normalized.mp3"
out=$(cd "$WORK/elsewhere" && wine_run "$INSTDIR/loudwise-cli.exe" analyze "$(winpath "$WORK/audio/tone-Normalized.mp3")")
lufs=$(echo "$out" | lufs_of)
awk -v v="$lufs" 'BEGIN { exit !(v > -16.7 && v < -15.3) }' || fail "the normalised file measured '$lufs' LUFS, not -16"
echo "normalised to $lufs LUFS"
[ -s "$APPDATA/Loudwise/analysis.log" ] || fail "no analysis.log in %APPDATA%\\Loudwise"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "the command line wrote into its working folder: $(ls -A "$WORK/elsewhere")"

echo "-- the window, through the Start-menu shortcut"
(cd "$WORK/elsewhere" && exec "$WINE" start /unix "$START_MENU/Loudwise.lnk") >"$WORK/window.log" 2>&1
title="Loudwise v$VERSION"
wid=$(timeout 60 xdotool search --sync --name "^$title\$" | head -1) || true
[ -n "$wid" ] || { cat "$WORK/window.log"; fail "no window titled '$title' within 60 s"; }
xprop -id "$wid" WM_NAME _NET_WM_NAME
sleep 2
import -window "$wid" "$WORK/window.png"
echo "picture: $WORK/window.png"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+q
for _ in $(seq 100); do xdotool search --name "^$title\$" >/dev/null 2>&1 || break; sleep 0.2; done
! xdotool search --name "^$title\$" >/dev/null 2>&1 || fail "the window did not close on Ctrl+Q within 20 s"
for _ in $(seq 50); do [ -s "$APPDATA/Loudwise/state.json" ] && break; sleep 0.2; done
[ -s "$APPDATA/Loudwise/state.json" ] || fail "the window left no state.json in %APPDATA%\\Loudwise"
wineserver -w

echo "-- silent uninstall"
wine_run "$INSTDIR/uninstall.exe" /S || fail "the silent uninstall exited with $?"
# The uninstaller goes on from a copy of itself in the temporary folder.
for _ in $(seq 300); do [ -e "$INSTDIR" ] || break; sleep 0.2; done
wineserver -w
[ ! -e "$INSTDIR" ] || fail "the install folder stayed: $(cd "$INSTDIR" && find . | head)"
[ ! -e "$START_MENU/Loudwise.lnk" ] || fail "the Start-menu entry stayed"
[ ! -e "$USER_DIR/Desktop/Loudwise.lnk" ] || fail "the desktop shortcut stayed"
! wine_run reg query "$UNINSTALL_KEY" >/dev/null 2>&1 || fail "the Add/Remove Programs entry stayed"
listing > "$WORK/files-after.txt"
comm -13 "$WORK/files-before.txt" "$WORK/files-after.txt" > "$WORK/files-new.txt"
user_files=${APPDATA#"$DRIVE_C"}/Loudwise
left=$(grep -v -F ".$user_files" "$WORK/files-new.txt" | grep -v -E '/AppData/Local/Temp(/|$)|/Temp(/|$)' || true)
[ -z "$left" ] || fail "these stayed besides the user's settings: $left"
echo "after the uninstall only the user's folder stays:"
grep -F ".$user_files" "$WORK/files-new.txt" | sed 's/^\./  C:/'

echo "-- for all users: silent install and uninstall (wine's user may write what an administrator may)"
MACHINE_DIR="$DRIVE_C/Program Files/Loudwise"
MACHINE_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Loudwise'
wine_run "$SETUP" /S /ALLUSERS || fail "the silent install for all users exited with $?"
[ -f "$MACHINE_DIR/loudwise.exe" ] || fail "nothing in Program Files\\Loudwise"
[ -f "$DRIVE_C/ProgramData/Microsoft/Windows/Start Menu/Programs/Loudwise.lnk" ] || fail "no Start-menu entry for all users"
wine_run reg query "$MACHINE_KEY" /v DisplayVersion | tr -d '\r' | grep -q "$VERSION" || fail "no entry for all users in Add/Remove Programs"
! wine_run reg query "$UNINSTALL_KEY" >/dev/null 2>&1 || fail "an install for all users wrote the user's entry"
wine_run "$MACHINE_DIR/uninstall.exe" /S || fail "the silent uninstall for all users exited with $?"
for _ in $(seq 300); do [ -e "$MACHINE_DIR" ] || break; sleep 0.2; done
wineserver -w
[ ! -e "$MACHINE_DIR" ] || fail "Program Files\\Loudwise stayed"
[ ! -e "$DRIVE_C/ProgramData/Microsoft/Windows/Start Menu/Programs/Loudwise.lnk" ] || fail "the all-users Start-menu entry stayed"
! wine_run reg query "$MACHINE_KEY" >/dev/null 2>&1 || fail "the all-users entry stayed"
echo "installed into Program Files with the machine's entry, and removed again"
echo "-- installer-test passed"
