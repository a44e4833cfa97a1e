#!/usr/bin/env bash
# tools/windows.sh [STEP...]   steps: qt ffmpeg build test deploy installer installer-test shot
#                              (default: all of them, in that order)
#
# The Windows build, made and tested here: Loudwise for x86_64 Windows (MinGW-w64, posix threads),
# its test suite run under wine inside Xvfb, and a screenshot of the window drawn by Qt's windows
# platform plugin. Debian ships no Qt for MinGW, so qtbase (Core, Gui, Widgets, Test and the
# windows/offscreen/minimal platform plugins) is cross-built once from Debian's own qt6-base source
# package, using the host's moc/rcc/uic (qt6-base-dev-tools, the same Qt version), and kept in the
# user's cache folder under a name made of the Qt version, the compiler and the configure flags.
# Safe to run again: installed packages, the cached Qt, the wine prefix and the build are reused.
#
#   qt     install what is missing and make sure the cross-built Qt is in the cache (unpacked from a
#          packed copy with the same key when there is one, see seed_qt; else built)
#   ffmpeg make sure ffmpeg.exe, ffplay.exe and ffprobe.exe are in the cache: cross-built, LGPL and
#          static, from Debian's ffmpeg, lame, libogg, libvorbis, opus, libsdl2 and zlib source
#          packages, each in a folder of its own keyed by its version and recipe (tools/windows-libs.sh)
#   build  configure (once) and build the programs and their tests with warnings as errors, without
#          debug information (not the benchmarks and picture tools, which the Linux build keeps
#          compiling), against TagLib (static, with zlib) cross-built from Debian's taglib and zlib
#          source packages and cached like ffmpeg's pieces (tools/windows-libs.sh)
#   test   run the suite under wine, with the cross-built ffmpeg.exe and ffplay.exe on its PATH; the
#          test cases that skip are listed with their reasons
#   deploy a folder to copy to a Windows machine, $WIN_WORK/Loudwise (and Loudwise-windows-x64.zip):
#          the optimised programs, lang/, the Qt DLLs, plugin and translations they load, the MinGW
#          runtime DLLs, ffmpeg.exe, ffplay.exe, ffprobe.exe, the licence texts and the notices
#   installer  dist/Loudwise-<version>-setup.exe from that folder (NSIS, packaging/windows/loudwise.nsi)
#   installer-test  in a fresh wine prefix: the installer run silently, the installed loudwise-cli.exe
#          analysing and normalising a generated WAV with the bundled ffmpeg.exe, the window started
#          through the Start-menu shortcut, the silent uninstall leaving only the user's settings
#   shot   start the deployed program under wine (no Qt or MinGW folder on its PATH) with the
#          windows platform plugin, check that it keeps running, save $WIN_WORK/window.png;
#          and ask the deployed loudwise-cli.exe for its usage
#
# Environment:
#   WIN_WORK      scratch folder: build/, prefix/ (the WINEPREFIX), wine-run, logs, window.png
#                 (default: build/windows in the source tree)
#   QT_WIN_CACHE  parent folder of the cached Qt builds (${XDG_CACHE_HOME:-~/.cache}/loudwise)
#   LOUDWISE_SEED_DIR  folder holding packed copies of cache folders, <folder>.tar.xz: Qt builds
#                 (qt-<version>-mingw<gcc>-<key>) and the libraries (mingw-<name>-<version>-<key>)
#                 (default: ../shared/cache beside the source tree, then /work/shared/cache)
#   JOBS          parallel compile jobs (nproc)   CTEST_JOBS  parallel test programs (2 x JOBS)
#   CTEST_ARGS    more ctest arguments, e.g. "-R test_config"
# Exit status: the first failing step's.
set -euo pipefail

PROJECT=$(cd "$(dirname "$0")/.." && pwd)
WORK=${WIN_WORK:-$PROJECT/build/windows}
CACHE=${QT_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/loudwise}
JOBS=${JOBS:-$(nproc)}
CTEST_JOBS=${CTEST_JOBS:-$((2 * JOBS))}
STEPS=${*:-qt ffmpeg build test deploy installer installer-test shot}
# What a step stands on.
case " $STEPS " in *" installer-test "*) case " $STEPS " in *" installer "*) ;; *) STEPS+=" installer" ;; esac ;; esac
case " $STEPS " in *" installer "*) case " $STEPS " in *" deploy "*) ;; *) STEPS+=" deploy" ;; esac ;; esac
export DEBIAN_FRONTEND=noninteractive
mkdir -p "$WORK" "$CACHE"
WORK=$(cd "$WORK" && pwd)
CACHE=$(cd "$CACHE" && pwd)

T_START=$(date +%s)
T_STEP=$T_START
step() { printf '\n== windows: %s  [%s]\n' "$*" "$(date +%T)"; T_STEP=$(date +%s); }
took() { printf '== windows: %s took %ds\n' "$1" $(( $(date +%s) - T_STEP )); }
want() { case " $STEPS " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# shellcheck source=tools/windows-libs.sh
. "$PROJECT/tools/windows-libs.sh"

# --- packages -------------------------------------------------------------------------------------
PACKAGES=(cmake ninja-build dpkg-dev qt6-base-dev qt6-base-dev-tools
          g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth imagemagick fonts-liberation
          qt6-translations-l10n nsis xdotool "${MINGW_PACKAGES[@]}")
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  as_root apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}" ||
    { as_root apt-get update
      as_root apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"; }
  took packages
fi

# --- Qt for MinGW, cached -------------------------------------------------------------------------
QT_DEB_VERSION=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)    # e.g. 6.4.2+dfsg-10
QT_VERSION=${QT_DEB_VERSION%%+*}; QT_VERSION=${QT_VERSION%%-*}
CXX_WIN=x86_64-w64-mingw32-g++-posix
GCC_VERSION=$($CXX_WIN -dumpfullversion)
GCC_DIR=$(dirname "$($CXX_WIN -print-libgcc-file-name)")                # .../12-posix
# Only what the project links (Core, Gui, Widgets, Test) and the platform plugins it runs on.
QT_FLAGS=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_pkg_config=OFF -DFEATURE_vulkan=OFF
  # With only FEATURE_opengl=OFF the windows plugin does not compile.
  -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_androiddeployqt=OFF
  # FEATURE_direct2d=OFF instead leaves qwindows.dll unlinkable.
  -DFEATURE_direct2d1_1=OFF
  # Debian's source has no src/3rdparty/wintab, which the windows plugin's tablet code needs.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
  # Image formats and text formats the program never reads or writes.
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF
)
QT_KEY=$(printf '%s\n' "$QT_DEB_VERSION" "$($CXX_WIN --version | head -1)" "${QT_FLAGS[@]}" |
         sha1sum | cut -c1-10)
QT_PREFIX=$CACHE/qt-$QT_VERSION-mingw$GCC_VERSION-$QT_KEY
TOOLCHAIN=$QT_PREFIX/mingw-w64-x86_64.cmake   # Qt's qt.toolchain.cmake loads it: keep it beside Qt

build_qt() {
  step "Qt $QT_VERSION for MinGW $GCC_VERSION: building into $QT_PREFIX ($JOBS jobs)"
  rm -rf "$QT_PREFIX" && mkdir -p "$QT_PREFIX"
  cat > "$TOOLCHAIN" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
  ensure_deb_src
  local src_parent=$WORK/qt-src qt_build=$WORK/qt-build
  rm -rf "$src_parent" "$qt_build" && mkdir -p "$src_parent"
  (cd "$src_parent" && { apt-get source -q "qt6-base=$QT_DEB_VERSION" ||
                         { as_root apt-get update && apt-get source -q "qt6-base=$QT_DEB_VERSION"; }; }) \
    > "$WORK/qt-source.log" 2>&1 || { tail -20 "$WORK/qt-source.log"; return 1; }
  local qt_src
  qt_src=$(find "$src_parent" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  # Built once per key, so a compiler cache (CI sets one for the project) would only take room.
  env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER cmake -G Ninja -S "$qt_src" -B "$qt_build" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${QT_FLAGS[@]}" > "$WORK/qt-configure.log" 2>&1 ||
    { tail -40 "$WORK/qt-configure.log"; echo "Qt configure failed: $WORK/qt-configure.log" >&2; return 1; }
  cmake --build "$qt_build" --parallel "$JOBS" > "$WORK/qt-build.log" 2>&1 ||
    { grep -A15 FAILED "$WORK/qt-build.log" | head -60; echo "Qt build failed: $WORK/qt-build.log" >&2; return 1; }
  cmake --install "$qt_build" > "$WORK/qt-install.log" 2>&1
  printf '%s\n' "$QT_DEB_VERSION" "$GCC_VERSION" "${QT_FLAGS[@]}" > "$QT_PREFIX/.complete"
  [ -n "${KEEP_QT_BUILD:-}" ] || rm -rf "$qt_build" "$src_parent"
  echo "installed: $(du -sh "$QT_PREFIX" | cut -f1)"
  took "Qt build"
}

# A packed copy of this very Qt build (the key is in its name): unpacked in seconds where building
# takes half an hour. Looked for in $LOUDWISE_SEED_DIR when set, else in the shared cache beside the
# clone and in /work/shared/cache; without one, Qt is built.
seed_qt() { unpack_seed "$QT_PREFIX" relocate_qt; }

# relocate_qt DIR: a few files of an unpacked Qt name the folder it was built in; they are made to
# name $QT_PREFIX, where DIR is about to go.
relocate_qt() {
  local old host conf=$1/bin/target_qt.conf
  old=$(sed -n 's/^prefix=//p' "$1/lib/pkgconfig/Qt6Core.pc") && [ -n "$old" ] || return 1
  [ "$old" != "$QT_PREFIX" ] || return 0
  (cd "$1" && OLD=$old NEW=$QT_PREFIX perl -pi -e 's/\Q$ENV{OLD}\E/$ENV{NEW}/g' \
     lib/cmake/Qt6/qt.toolchain.cmake lib/cmake/Qt6BuildInternals/QtBuildInternalsExtra.cmake lib/pkgconfig/*.pc) ||
    return 1
  # qt.conf's paths are relative: the host's prefix to bin/, and this folder to the host's prefix.
  host=$(realpath -m "$old/bin/$(sed -n 's/^HostPrefix=//p' "$conf")") || return 1
  HOST_PREFIX=$(realpath -m --relative-to="$QT_PREFIX/bin" "$host") HOST_DATA=$(realpath -m --relative-to="$host" "$QT_PREFIX") \
    perl -pi -e 's/^HostPrefix=.*/HostPrefix=$ENV{HOST_PREFIX}/; s/^HostData=.*/HostData=$ENV{HOST_DATA}/' "$conf"
}

if [ -f "$QT_PREFIX/.complete" ]; then
  echo "== windows: Qt $QT_VERSION for MinGW $GCC_VERSION cached in $QT_PREFIX"
else
  seed_qt || build_qt
fi

# Qt's own texts (Yes, No, the file chooser) in the program's languages. A .qm file is the same on
# every platform, so the host's (the same Qt version) serve; qt_xx.qm pulls in the other two.
copy_qt_translations() {
  local code lang module
  mkdir -p "$1"
  for code in "$PROJECT"/lang/*.json; do
    code=$(basename "$code" .json); lang=${code%%_*}
    [ "$lang" != en ] || continue   # Qt speaks English itself
    for module in qt qtbase qtmultimedia; do
      [ ! -f "/usr/share/qt6/translations/${module}_$lang.qm" ] || cp "/usr/share/qt6/translations/${module}_$lang.qm" "$1/"
    done
  done
}
copy_qt_translations "$QT_PREFIX/translations"

# --- ffmpeg for Windows, cached -------------------------------------------------------------------
FFMPEG_BIN=
if want ffmpeg || want test || want deploy; then
  ensure_deb_src
  ensure_windows_ffmpeg
  FFMPEG_BIN=${LIB_PREFIX[ffmpeg]}/bin
  echo "== windows: ffmpeg ${LIB_VERSION[ffmpeg]} for Windows in ${LIB_PREFIX[ffmpeg]}"
fi
want build || want test || want deploy || want shot || exit 0

# --- TagLib for Windows, cached -------------------------------------------------------------------
# The programs link it for the loudness tags; the build finds it (and its zlib) through this list.
TAGLIB_PREFIXES=
if want build || want deploy; then
  ensure_deb_src
  ensure_windows_taglib
  TAGLIB_PREFIXES="${LIB_PREFIX[taglib]};${LIB_PREFIX[zlib]}"
  echo "== windows: TagLib ${LIB_VERSION[taglib]} for Windows in ${LIB_PREFIX[taglib]}"
fi

# --- the project ----------------------------------------------------------------------------------
BUILD=$WORK/build
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }   # wine maps / to drive Z:
WINE_RUN=$WORK/wine-run
cat > "$WINE_RUN" <<EOF
#!/bin/sh
# Runs a Windows program under wine with the Qt and MinGW runtime DLLs and the cross-built ffmpeg on its PATH.
export WINEPREFIX="$WORK/prefix" WINEDEBUG="\${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH='$(winpath "$QT_PREFIX/bin");$(winpath "$GCC_DIR");$(winpath /usr/x86_64-w64-mingw32/lib)${FFMPEG_BIN:+;$(winpath "$FFMPEG_BIN")}'
# The output goes through a file: a console host that wine starts for a child may outlive the
# program, and would keep ctest waiting on a pipe it inherited.
out=\$(mktemp "\${TMPDIR:-/tmp}/wine-run.XXXXXX")
/usr/lib/wine/wine64 "\$@" >"\$out" 2>&1
rc=\$?
cat "\$out"
rm -f "\$out"
exit "\$rc"
EOF
chmod +x "$WINE_RUN"

build_rc=0
if want build; then
  step "project: configure and build into $BUILD ($JOBS jobs)"
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -G Ninja -S "$PROJECT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DLOUDWISE_WARNINGS_AS_ERRORS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$WINE_RUN" -DLOUDWISE_TAGLIB_PREFIX="$TAGLIB_PREFIXES" \
      > "$WORK/configure.log" 2>&1 || { cat "$WORK/configure.log"; exit 1; }
  fi
  # Only the programs and what their tests run (also in a folder configured before): not the
  # benchmarks and picture tools, which the Linux build keeps compiling, and no debug information,
  # which takes a third of the compile time and most of the link time and which no test reads. A
  # folder configured before learns where TagLib is now (a new build of it has another folder).
  cmake -DLOUDWISE_BUILD_EXTRAS=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DLOUDWISE_TAGLIB_PREFIX="$TAGLIB_PREFIXES" "$BUILD" \
    >> "$WORK/configure.log" 2>&1 ||
    { cat "$WORK/configure.log"; exit 1; }
  cmake --build "$BUILD" --parallel "$JOBS" || build_rc=$?
  took "project build"
  [ "$build_rc" -eq 0 ] || { echo "windows: build failed (exit $build_rc)" >&2; exit "$build_rc"; }
fi

# --- the deployable folder -------------------------------------------------------------------------
# Loudwise's licence and, for everything shipped beside it, its licence texts, Debian's copyright
# file and the exact source package it was built from, in DEST/LICENSE.txt, DEST/licenses/ and
# DEST/THIRD-PARTY-NOTICES.txt (with Windows line ends, for Notepad).
write_notices() {
  local dest=$1 lic=$1/licenses name f dll from pkg
  local notes=$dest/THIRD-PARTY-NOTICES.txt
  rm -rf "$lic" && mkdir -p "$lic"
  crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }
  crlf "$PROJECT/LICENSE" "$dest/LICENSE.txt"
  for name in ffmpeg lame ogg vorbis opus sdl2 zlib taglib; do
    mkdir -p "$lic/$name"
    for f in "${LIB_PREFIX[$name]}/share/licenses/$name"/*; do crlf "$f" "$lic/$name/$(basename "$f")"; done
  done
  mkdir -p "$lic/qt" "$lic/mingw-w64"
  crlf /usr/share/common-licenses/LGPL-3 "$lic/qt/LGPL-3"
  crlf /usr/share/common-licenses/GPL-3 "$lic/qt/GPL-3"
  crlf "$(readlink -f /usr/share/doc/libqt6core6/copyright)" "$lic/qt/debian-copyright"
  # Each runtime DLL of the compiler, with the copyright file of the Debian package it comes from.
  local runtime=""
  for dll in "$dest"/*.dll; do
    case $(basename "$dll") in Qt6*) continue ;; esac
    for from in "$GCC_DIR" /usr/x86_64-w64-mingw32/lib; do
      [ -f "$from/$(basename "$dll")" ] || continue
      pkg=$(dpkg -S "$from/$(basename "$dll")" | head -1 | cut -d: -f1)
      crlf "$(readlink -f "/usr/share/doc/$pkg/copyright")" "$lic/mingw-w64/$pkg-copyright"
      runtime+="  $(basename "$dll"): Debian package $pkg $(dpkg-query -W -f='${Version}' "$pkg"), licenses/mingw-w64/$pkg-copyright"$'\n'
      break
    done
  done
  {
    echo "Loudwise ${VERSION:-} for Windows: what it ships besides its own code"
    echo
    echo "Loudwise's own code is under the MIT License (LICENSE.txt). The programs and libraries below are"
    echo "separate works with their own licences, shipped unchanged. Each was built by Loudwise's"
    echo "tools/windows.sh from the Debian 12 source package named here; https://snapshot.debian.org/"
    echo "keeps every version of every Debian source package, and the licence texts and Debian's"
    echo "copyright files are in licenses/."
    echo
    echo "ffmpeg.exe, ffplay.exe, ffprobe.exe: FFmpeg, GNU LGPL 2.1 or later (licenses/ffmpeg/)."
    echo "  Source: Debian package ffmpeg ${LIB_VERSION[ffmpeg]}, configured for the LGPL, without"
    echo "  --enable-gpl and --enable-nonfree; the configure line is licenses/ffmpeg/configuration and"
    echo "  'ffmpeg -version' prints it. Linked statically into them:"
    echo "  LAME (MP3 encoder): GNU LGPL 2 or later; Debian package lame ${LIB_VERSION[lame]} (licenses/lame/)"
    echo "  libogg: BSD 3-clause; Debian package libogg ${LIB_VERSION[ogg]} (licenses/ogg/)"
    echo "  libvorbis: BSD 3-clause; Debian package libvorbis ${LIB_VERSION[vorbis]} (licenses/vorbis/)"
    echo "  Opus: BSD 3-clause; Debian package opus ${LIB_VERSION[opus]} (licenses/opus/)"
    echo "  SDL 2 (ffplay's sound output): zlib licence; Debian package libsdl2 ${LIB_VERSION[sdl2]} (licenses/sdl2/)"
    echo "  zlib: zlib licence; Debian package zlib ${LIB_VERSION[zlib]} (licenses/zlib/)"
    echo "  Debian's copyright file lists one file of LAME, libmp3lame/fft.c, as GPL with no version"
    echo "  given; its own header says it may derive from code its author released under the GPL and"
    echo "  that he would let anyone do as they like with it. Should the GPL apply to it, the GNU GPL 2"
    echo "  or later (to which the LGPL lets the rest be converted) covers the three programs as a whole;"
    echo "  their complete sources, named here, and the script that builds them are open either way."
    echo "  Loudwise runs them as separate programs and uses no part of them itself, so you may replace"
    echo "  them with any other build of FFmpeg."
    echo
    echo "loudwise.exe, loudwise-cli.exe: TagLib (reading and writing the loudness tags), linked"
    echo "  statically. TagLib is offered under the GNU LGPL 2.1 or the Mozilla Public License 1.1; it is"
    echo "  used here under the MPL 1.1 (licenses/taglib/COPYING.MPL), whose terms apply to TagLib's own"
    echo "  files only. Source: Debian package taglib ${LIB_VERSION[taglib]} (licenses/taglib/), built"
    echo "  unchanged, with zlib (licenses/zlib/) linked in as well."
    echo
    echo "Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms/qwindows.dll and translations/: Qt $QT_VERSION,"
    echo "  GNU LGPL 3 (licenses/qt/LGPL-3, an addition to licenses/qt/GPL-3). Source: Debian package"
    echo "  qt6-base $QT_DEB_VERSION; the copyright of its parts (and of the libraries it carries inside,"
    echo "  such as FreeType, HarfBuzz, libpng, PCRE2 and zlib) is licenses/qt/debian-copyright. These"
    echo "  are dynamic libraries: you may replace them with your own build of the same Qt version."
    echo
    echo "The runtime of the GCC compiler (MinGW-w64):"
    printf '%s' "$runtime"
    echo "  libstdc++ and libgcc are under the GNU GPL 3 with the GCC Runtime Library Exception,"
    echo "  libwinpthread under the MIT (Expat) licence; see the copyright files."
  } | sed 's/$/\r/' > "$notes"
  # The source packages, one a line, for a machine to read.
  {
    for name in ffmpeg lame ogg vorbis opus sdl2 zlib taglib; do cat "${LIB_PREFIX[$name]}/.source"; done
    echo "qt6-base $QT_DEB_VERSION"
  } | sed 's/$/\r/' > "$lic/SOURCES.txt"
}

DEPLOY=$WORK/Loudwise
if want deploy; then
  step "deployable folder $DEPLOY"
  RELEASE=$WORK/release
  if [ ! -f "$RELEASE/build.ninja" ]; then
    cmake -G Ninja -S "$PROJECT" -B "$RELEASE" -DCMAKE_BUILD_TYPE=Release -DLOUDWISE_BUILD_TESTS=OFF \
      -DLOUDWISE_WARNINGS_AS_ERRORS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DLOUDWISE_TAGLIB_PREFIX="$TAGLIB_PREFIXES" > "$WORK/release-configure.log" 2>&1 ||
      { cat "$WORK/release-configure.log"; exit 1; }
  fi
  cmake -DLOUDWISE_TAGLIB_PREFIX="$TAGLIB_PREFIXES" "$RELEASE" >> "$WORK/release-configure.log" 2>&1 ||
    { cat "$WORK/release-configure.log"; exit 1; }
  cmake --build "$RELEASE" --parallel "$JOBS"
  VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$RELEASE/CMakeCache.txt")
  rm -rf "$DEPLOY" && mkdir -p "$DEPLOY/platforms"
  ship() { x86_64-w64-mingw32-strip --strip-unneeded -o "$2" "$1"; }   # symbol tables are half the size
  # The window program and the command line (which lies in its source folder's build folder).
  find "$RELEASE" -name '*.exe' -not -path '*/CMakeFiles/*' | while read -r exe; do
    x86_64-w64-mingw32-strip -o "$DEPLOY/$(basename "$exe")" "$exe"
  done
  cp -r "$PROJECT/lang" "$DEPLOY/"
  copy_qt_translations "$DEPLOY/translations"
  ship "$QT_PREFIX/plugins/platforms/qwindows.dll" "$DEPLOY/platforms/qwindows.dll"
  # Every DLL a file imports that is ours to ship (Qt, the MinGW runtime), and what those import;
  # an import found in none of these folders is part of Windows.
  dll_dirs=("$QT_PREFIX/bin" "$GCC_DIR" /usr/x86_64-w64-mingw32/lib)
  add_imports() {
    local dll dir
    for dll in $(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
      [ -e "$DEPLOY/$dll" ] && continue
      for dir in "${dll_dirs[@]}"; do
        if [ -f "$dir/$dll" ]; then ship "$dir/$dll" "$DEPLOY/$dll"; add_imports "$DEPLOY/$dll"; break; fi
      done
    done
  }
  for f in "$DEPLOY"/*.exe "$DEPLOY/platforms/qwindows.dll"; do add_imports "$f"; done
  # The tools beside the programs, where they look while no tool folder is set; static: no DLL.
  for tool in ffmpeg ffplay ffprobe; do cp "$FFMPEG_BIN/$tool.exe" "$DEPLOY/"; done
  write_notices "$DEPLOY"
  (cd "$WORK" && rm -f Loudwise-windows-x64.zip && cmake -E tar cf Loudwise-windows-x64.zip --format=zip Loudwise)
  echo "$(cd "$DEPLOY" && find . -type f | sort | tr '\n' ' ')"
  echo "$(du -sh "$DEPLOY" | cut -f1) in the folder, $(du -h "$WORK/Loudwise-windows-x64.zip" | cut -f1) zipped"
  took deploy
fi

# --- the installer --------------------------------------------------------------------------------
DIST=$PROJECT/dist
# The release build's version: there is none yet when only the build and its tests run (CI's windows
# stage), and a failed command substitution would end the script.
VERSION=${VERSION:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WORK/release/CMakeCache.txt" 2>/dev/null || true)}
SETUP=$DIST/Loudwise-$VERSION-setup.exe
if want installer; then
  step "installer $SETUP"
  # What the uninstaller removes: each file of the folder, then its folders, the deepest first.
  files_list=$WORK/installer-files.nsh
  (cd "$DEPLOY" && {
     find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
     find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
   }) > "$files_list"
  mkdir -p "$DIST"
  makensis -V2 -DVERSION="$VERSION" -DSOURCE_DIR="$DEPLOY" -DFILES_LIST="$files_list" \
    -DSIZE_KB="$(du -sk "$DEPLOY" | cut -f1)" -DOUTFILE="$SETUP" -DICON="$PROJECT/packaging/icons/loudwise.ico" \
    -DLICENSE_FILE="$DEPLOY/LICENSE.txt" "$PROJECT/packaging/windows/loudwise.nsi" > "$WORK/makensis.log" 2>&1 ||
    { cat "$WORK/makensis.log"; echo "windows: makensis failed" >&2; exit 1; }
  echo "$SETUP ($(du -h "$SETUP" | cut -f1))"
  took installer
fi
want test || want shot || want installer-test || exit 0

# --- display and wine prefix ----------------------------------------------------------------------
XVFB_PID=
cleanup() {
  WINEPREFIX=$WORK/prefix wineserver -k 2>/dev/null || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
# Wine needs an X display even for programs on Qt's offscreen plugin.
for n in $(seq 90 140); do
  { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  XVFB_PID=
done
[ -n "$XVFB_PID" ] || { echo "windows: could not start Xvfb" >&2; exit 1; }

step "wine prefix $WORK/prefix"
if [ ! -f "$WORK/prefix/system.reg" ]; then
  WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
fi
# Wine drops every QT_* variable of the Unix environment, so the ones the tests need live in the
# prefix's registry. Without a console, Qt (and so QtTest) would print to OutputDebugString only.
# On Windows the offscreen plugin reads fonts from a folder only (no system font list).
"$WINE_RUN" reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f >/dev/null 2>&1
"$WINE_RUN" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
"$WINE_RUN" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /f >/dev/null 2>&1 \
  /d "$(winpath /usr/share/fonts/truetype/liberation)"
# Wine has no Arial, which Windows puts in place of the program's Helvetica: Liberation Sans has its metrics.
for font in Arial Helvetica; do
  "$WINE_RUN" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d 'Liberation Sans' /f >/dev/null 2>&1
done
took "wine prefix"

# --- tests ----------------------------------------------------------------------------------------
test_rc=0
if want test; then
  step "tests under wine ($CTEST_JOBS at a time)"
  # -V keeps each test's own output, from which the skipped cases are listed.
  (cd "$BUILD" && ctest -V -j "$CTEST_JOBS" --timeout 600 ${CTEST_ARGS:-}) \
    > "$WORK/ctest.log" 2>&1 || test_rc=$?
  grep -a -E '^ *[0-9]+/[0-9]+ Test|tests passed|Total Test' "$WORK/ctest.log" || true
  # Wine now and then fails to start a process under load (CreateProcess: "Internal error"): a test
  # program that failed runs once more, alone, and the stage passes only if it passes then. A second
  # time only when every failure of that run was such a start (an accuracy table starts ffmpeg.exe
  # some hundred times). Every run's failures are shown, so a fault that comes and goes is still seen.
  # What a failed run says: QtTest's FAIL! lines, and where a test program crashed, the lines of
  # the crash report that say which one, in which function, and with which code.
  failure_lines() { grep -a -E '^([0-9]+: )?(FAIL! |A crash occurred in |While testing |Exception code)' "$1" || true; }
  rerun=0
  while [ "$test_rc" -ne 0 ] && [ -z "${CTEST_ARGS:-}" ]; do
    failures=$(failure_lines "$WORK/ctest.log" | tail -n "${last_failures:-100000}")
    if [ "$rerun" -ge 1 ] && printf '%s\n' "$failures" | grep -a -v -q 'Process failed to start: Internal error'; then break; fi
    [ "$rerun" -lt 2 ] || break
    rerun=$((rerun + 1))
    printf '\nfailed:\n%s\nrunning the failed test programs once more, one at a time\n' "$failures"
    test_rc=0
    (cd "$BUILD" && ctest -V --rerun-failed --timeout 600) > "$WORK/ctest-rerun.log" 2>&1 || test_rc=$?
    grep -a -E '^ *[0-9]+/[0-9]+ Test|tests passed|Total Test' "$WORK/ctest-rerun.log" || true
    last_failures=$(failure_lines "$WORK/ctest-rerun.log" | wc -l)
    [ "$test_rc" -eq 0 ] || failure_lines "$WORK/ctest-rerun.log" | head -40
    cat "$WORK/ctest-rerun.log" >> "$WORK/ctest.log"
  done
  # QtTest prints "SKIP   : Class::case(row) reason"; ctest -j puts "N: " before each line.
  skips=$(grep -a -E '^([0-9]+: )?SKIP +: ' "$WORK/ctest.log" | sed -E 's/^([0-9]+: )?SKIP +: //' | sort -u || true)
  # The reason LOUDWISE_REQUIRE_REAL_TOOL gives (tests/support/test_audio.h).
  real=$(printf '%s\n' "$skips" | grep -a -E ' needs the real ff(mpeg|play) on PATH$' || true)
  other=$(printf '%s\n' "$skips" | grep -a -v -E ' needs the real ff(mpeg|play) on PATH$' | grep -a . || true)
  if [ -n "$real" ]; then
    printf '\nskipped on Windows, as they need the real ffmpeg/ffplay: %d cases\n' "$(printf '%s\n' "$real" | wc -l)"
    printf '%s\n' "$real" | sed -E 's/^/  /; s/ needs the real (ff[a-z]+) on PATH$/  [\1]/'
  fi
  if [ -n "$other" ]; then
    printf '\nskipped for other reasons: %d cases\n' "$(printf '%s\n' "$other" | wc -l)"
    printf '%s\n' "$other" | sed 's/^/  /'
  fi
  echo "full output: $WORK/ctest.log"
  took tests
fi

# --- the installer under wine ---------------------------------------------------------------------
install_rc=0
if want installer-test; then
  step "the installer under wine, in a prefix of its own"
  chmod +x "$PROJECT/tools/windows-installer-test.sh"
  "$PROJECT/tools/windows-installer-test.sh" "$SETUP" "$VERSION" "$WORK/installer-test" || install_rc=$?
  took "installer test"
fi

# --- the deployed program under wine ---------------------------------------------------------------
shot_rc=0
if want shot; then
  step "screenshot of the deployed program with the windows platform plugin"
  [ -f "$DEPLOY/loudwise.exe" ] || { echo "windows: no deployed program; run the deploy step first" >&2; exit 1; }
  rm -f "$WORK/window.png"
  # As installed: started in its own folder (where lang/ is), finding its DLLs there only.
  (cd "$DEPLOY" && WINEPREFIX="$WORK/prefix" WINEDEBUG=-all,err+module WINEDLLOVERRIDES="mscoree,mshtml=" \
     exec /usr/lib/wine/wine64 ./loudwise.exe -platform windows) >"$WORK/loudwise.log" 2>&1 &
  APP_PID=$!
  sleep "${SHOT_DELAY:-8}"
  if kill -0 "$APP_PID" 2>/dev/null; then
    import -window root "$WORK/window.png"
    convert "$WORK/window.png" -trim +repage "$WORK/window.png"   # no window manager: cut the empty screen
    kill "$APP_PID" 2>/dev/null || true
    echo "saved $WORK/window.png ($(identify -format '%wx%h' "$WORK/window.png"))"
  else
    shot_rc=1
    echo "windows: the deployed program ended within ${SHOT_DELAY:-8}s:" >&2
    cat "$WORK/loudwise.log" >&2
  fi
  if [ -f "$DEPLOY/loudwise-cli.exe" ]; then
    if (cd "$DEPLOY" && WINEPREFIX="$WORK/prefix" WINEDEBUG=-all,err+module WINEDLLOVERRIDES="mscoree,mshtml=" \
          /usr/lib/wine/wine64 ./loudwise-cli.exe --help) >"$WORK/loudwise-cli.log" 2>&1 </dev/null &&
       grep -q '^Usage:' "$WORK/loudwise-cli.log"; then
      echo "the deployed loudwise-cli.exe answers --help"
    else
      shot_rc=1
      echo "windows: the deployed loudwise-cli.exe did not answer --help:" >&2
      cat "$WORK/loudwise-cli.log" >&2
    fi
  fi
  took screenshot
fi

printf '\n== windows: done in %ds (tests exit %d, installer test exit %d, screenshot exit %d)\n' \
  $(( $(date +%s) - T_START )) "$test_rc" "$install_rc" "$shot_rc"
[ "$test_rc" -eq 0 ] || exit "$test_rc"
[ "$install_rc" -eq 0 ] || exit "$install_rc"
exit "$shot_rc"
