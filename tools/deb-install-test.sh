#!/usr/bin/env bash
# tools/deb-install-test.sh [DEB]   the Debian package as a user gets it (default: the newest dist/loudwise_*.deb)
#
# Installs the package with apt-get on a clean Debian 12 root (debootstrap, minbase), then, as an
# ordinary user with a fresh HOME, from /: loudwise-cli --version, an analysis and a normalisation of
# a generated WAV that must print the measured numbers, and the window started under Xvfb, whose
# title is read back with xdotool/xprop and whose picture is saved; the user quits it with Ctrl+Q and
# its state lands in ~/.config/loudwise. Then the package is removed, and no file of it (nor any new
# file naming it) may stay outside the user's folders.
#
# The bare root is made once and kept as a tarball in ${XDG_CACHE_HOME:-~/.cache}/loudwise (its name
# carries a hash of the suite, mirror, variant and debootstrap version); the packages apt downloads
# are kept beside it, so a second run needs the network only for apt's lists.
#
# Environment: WORK (scratch folder, default build/deb-install-test), DEBIAN_MIRROR
# (http://deb.debian.org/debian). Needs root (chroot, mount); run through sudo otherwise.
set -euo pipefail

PROJECT=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  exec sudo XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}" WORK="${WORK:-}" DEBIAN_MIRROR="${DEBIAN_MIRROR:-}" \
    "$0" "$@"
fi
DEB=${1:-$(ls -t "$PROJECT"/dist/loudwise_*_amd64.deb 2>/dev/null | head -1)}
[ -n "$DEB" ] && [ -f "$DEB" ] || { echo "deb-install-test: no package; run ./dev package first" >&2; exit 2; }
DEB=$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/loudwise
WORK=${WORK:-$PROJECT/build/deb-install-test}
MIRROR=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
SUITE=bookworm
VARIANT=minbase
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8

T0=$(date +%s)
T_STEP=$T0
step() { printf '\n== deb-install-test: %s  [%s]\n' "$*" "$(date +%T)"; T_STEP=$(date +%s); }
took() { printf '== deb-install-test: %s took %ds\n' "$1" $(( $(date +%s) - T_STEP )); }
fail() { echo "deb-install-test: FAILED: $*" >&2; exit 1; }

HOST_PACKAGES=(debootstrap zstd xvfb xauth xdotool x11-utils imagemagick)
missing=()
for p in "${HOST_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
  took packages
fi

mkdir -p "$CACHE" "$WORK"
KEY=$(printf '%s\n' "$SUITE" "$MIRROR" "$VARIANT" "$(dpkg-query -W -f='${Version}' debootstrap)" | sha1sum | cut -c1-10)
TARBALL=$CACHE/debian-root-$SUITE-$VARIANT-$KEY.tar.zst
ARCHIVES=$CACHE/debian-root-$SUITE-archives   # the .deb files apt fetched, reused by the next run

# --- the bare root, cached ------------------------------------------------------------------------
if [ ! -f "$TARBALL" ]; then
  step "debootstrap $SUITE ($VARIANT) from $MIRROR into the cache"
  bare=$(mktemp -d "$WORK/bare.XXXXXX")
  debootstrap --variant="$VARIANT" "$SUITE" "$bare" "$MIRROR" > "$WORK/debootstrap.log" 2>&1 ||
    { tail -20 "$WORK/debootstrap.log"; rm -rf "$bare"; fail "debootstrap (log: $WORK/debootstrap.log)"; }
  rm -rf "$bare"/var/cache/apt/archives/*.deb "$bare"/var/lib/apt/lists/*_Packages
  tar -C "$bare" --numeric-owner -cf - . | zstd -q -T0 -o "$TARBALL.part"
  mv "$TARBALL.part" "$TARBALL"
  rm -rf "$bare"
  echo "cached: $TARBALL ($(du -h "$TARBALL" | cut -f1))"
  took debootstrap
fi

# --- a fresh copy of it ---------------------------------------------------------------------------
ROOT=$(mktemp -d "$WORK/root.XXXXXX")
XVFB_PID=
APP_PID=
MOUNTS=()
cleanup() {
  [ -z "$APP_PID" ] || kill "$APP_PID" 2>/dev/null || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
  local i
  for (( i=${#MOUNTS[@]}-1; i>=0; i-- )); do umount "${MOUNTS[$i]}" 2>/dev/null || umount -l "${MOUNTS[$i]}" 2>/dev/null || true; done
  # Only when nothing is mounted in it any more.
  if ! grep -q " $ROOT/" /proc/mounts; then rm -rf "$ROOT"; fi
}
trap cleanup EXIT
bind() { mkdir -p "$2"; mount --bind "$1" "$2"; MOUNTS+=("$2"); }

step "fresh root $ROOT"
zstd -q -d -c "$TARBALL" | tar -C "$ROOT" --numeric-owner -xf -
chmod 755 "$ROOT"   # the / of the user below (mktemp made it for root only)
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
mount -t proc proc "$ROOT/proc"; MOUNTS+=("$ROOT/proc")
mkdir -p "$ARCHIVES/partial"
bind "$ARCHIVES" "$ROOT/var/cache/apt/archives"
in_root() { chroot "$ROOT" "$@"; }
took "fresh root"

# Everything outside the places that change on their own (and the user's folders), for the check
# after the removal.
listing() {
  in_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /home \
    -o -path /root -o -path /var/cache -o -path /var/log -o -path /var/lib/apt/lists \) -prune -o -print | sort
}
listing > "$WORK/files-clean.txt"

# --- the installation, as a user does it -----------------------------------------------------------
step "apt-get install ./$(basename "$DEB")"
cp "$DEB" "$ROOT/tmp/"
in_root apt-get update > "$WORK/apt-update.log" 2>&1 || { cat "$WORK/apt-update.log"; fail "apt-get update"; }
in_root apt-get install -y "./tmp/$(basename "$DEB")" > "$WORK/apt-install.log" 2>&1 ||
  { tail -30 "$WORK/apt-install.log"; fail "apt-get install (log: $WORK/apt-install.log)"; }
grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$WORK/apt-install.log" || true
in_root dpkg -L loudwise > "$WORK/package-files.txt"
took install

VERSION=$(dpkg-deb --field "$DEB" Version)
USER_NAME=listener
in_root useradd --no-create-home --home-dir "/home/$USER_NAME" --shell /bin/sh "$USER_NAME"
mkdir -p "$ROOT/home/$USER_NAME"
in_root chown "$USER_NAME:$USER_NAME" "/home/$USER_NAME"
USER_ID=$(in_root id -u "$USER_NAME")
mkdir -p "$ROOT/run/user/$USER_ID"   # what a login session gives
in_root chown "$USER_NAME:$USER_NAME" "/run/user/$USER_ID"
chmod 700 "$ROOT/run/user/$USER_ID"
HOME_IN_ROOT=$ROOT/home/$USER_NAME
# As the user, from / (chroot starts there), with a fresh HOME and nothing else of this shell's.
as_user() {
  chroot --userspec="$USER_NAME:$USER_NAME" "$ROOT" /usr/bin/env -i HOME="/home/$USER_NAME" \
    XDG_RUNTIME_DIR="/run/user/$USER_ID" PATH=/usr/bin:/bin LANG=C.UTF-8 ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}

step "the command line, as $USER_NAME from /"
out=$(as_user loudwise-cli --version)
echo "$out"
[ "$(echo "$out" | head -1)" = "loudwise-cli $VERSION" ] || fail "loudwise-cli --version said: $out"
# A stereo sine of amplitude 0.1 (-20 dBFS) measures -20 LUFS (EBU Tech 3341, case 1 at another level).
as_user ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
  -i 'aevalsrc=0.1*sin(2*PI*997*t)|0.1*sin(2*PI*997*t):s=48000:d=6' -c:a pcm_s16le "/home/$USER_NAME/tone.wav"
out=$(as_user loudwise-cli analyze "/home/$USER_NAME/tone.wav")
echo "$out"
lufs=$(echo "$out" | sed -n 's/.*Integrated loudness: \(-[0-9.]*\) LUFS.*/\1/p')
[ -n "$lufs" ] || fail "no integrated loudness in the analysis"
awk -v v="$lufs" 'BEGIN { exit !(v > -20.3 && v < -19.7) }' || fail "the tone measured $lufs LUFS, not -20"
out=$(as_user loudwise-cli normalize --lufs -16 --format FLAC "/home/$USER_NAME/tone.wav")
echo "$out"
[ -f "$HOME_IN_ROOT/tone-Normalized.flac" ] || fail "normalize wrote no tone-Normalized.flac"
out=$(as_user loudwise-cli analyze "/home/$USER_NAME/tone-Normalized.flac")
lufs=$(echo "$out" | sed -n 's/.*Integrated loudness: \(-[0-9.]*\) LUFS.*/\1/p')
awk -v v="$lufs" 'BEGIN { exit !(v > -16.6 && v < -15.4) }' || fail "the normalised file measured '$lufs' LUFS, not -16"
echo "normalised to $lufs LUFS"
[ -s "$HOME_IN_ROOT/.local/state/loudwise/analysis.log" ] || fail "no analysis.log in ~/.local/state/loudwise"
[ -s "$HOME_IN_ROOT/.local/state/loudwise/normalization.log" ] || fail "no normalization.log in ~/.local/state/loudwise"
took "command line"

# --- the window under Xvfb -------------------------------------------------------------------------
step "the window, as $USER_NAME from /, under Xvfb"
for n in $(seq 150 199); do
  { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
  Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  XVFB_PID=
done
[ -n "$XVFB_PID" ] || fail "could not start Xvfb"
bind /tmp/.X11-unix "$ROOT/tmp/.X11-unix"
TITLE="Loudwise v$VERSION"
as_user loudwise > "$WORK/window.log" 2>&1 &
APP_PID=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name "^$TITLE\$" | head -1) || true
[ -n "$wid" ] || { cat "$WORK/window.log"; fail "no window titled '$TITLE' within 60 s"; }
xprop -id "$wid" WM_NAME _NET_WM_NAME WM_CLASS
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon ' || fail "the window has no icon"
echo "the window has its icon"
sleep 1   # let it draw once more after mapping
import -window root "$WORK/window.png"
echo "picture: $WORK/window.png"
# No window manager: give it the focus, then type Ctrl+Q as a keyboard would (XTEST).
xdotool windowfocus --sync "$wid"
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$APP_PID" 2>/dev/null; then fail "the window did not end on Ctrl+Q within 20 s"; fi
wait "$APP_PID" || fail "the window program exited with $?"
APP_PID=
[ -s "$HOME_IN_ROOT/.config/loudwise/state.json" ] || fail "the window left no state.json in ~/.config/loudwise"
if grep -v -E 'propagateSizeHints|^$' "$WORK/window.log" | grep -q .; then
  echo "the window printed:"; sed 's/^/  /' "$WORK/window.log"
fi
took window

echo "the user's folders:"
(cd "$HOME_IN_ROOT" && find .config .local -type f | sort | sed 's/^/  ~\//')

# --- removal ---------------------------------------------------------------------------------------
step "apt-get remove loudwise"
in_root apt-get remove -y loudwise > "$WORK/apt-remove.log" 2>&1 || { cat "$WORK/apt-remove.log"; fail "apt-get remove"; }
status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' loudwise 2>/dev/null || true)
case "$status" in ""|un*) ;; *) fail "dpkg still knows loudwise after the removal: '$status'" ;; esac
left=()
while read -r f; do
  [ -d "$ROOT$f" ] && continue          # folders shared with other packages (/usr/bin, hicolor/48x48/apps)
  [ -e "$ROOT$f" ] || [ -L "$ROOT$f" ] && left+=("$f")
done < "$WORK/package-files.txt"
[ ${#left[@]} -eq 0 ] || fail "files of the package stayed: ${left[*]}"
listing > "$WORK/files-after.txt"
comm -13 "$WORK/files-clean.txt" "$WORK/files-after.txt" > "$WORK/files-new.txt"
naming=$(grep -i loudwise "$WORK/files-new.txt" || true)
[ -z "$naming" ] || fail "files naming loudwise stayed: $naming"
# What the dependencies brought stays (apt-get remove keeps them); every new path is theirs or one
# of the caches their scripts make.
cat "$ROOT"/var/lib/dpkg/info/*.list | sort -u > "$WORK/files-owned.txt"
comm -23 "$WORK/files-new.txt" "$WORK/files-owned.txt" > "$WORK/files-unowned.txt"
echo "no file of the package stays; $(wc -l < "$WORK/files-new.txt") new paths belong to its dependencies" \
     "($(wc -l < "$WORK/files-unowned.txt") made by their scripts, listed in $WORK/files-unowned.txt)"
took removal

printf '\n== deb-install-test: passed in %ds\n' $(( $(date +%s) - T0 ))
