# tools/windows-libs.sh: sourced by tools/windows.sh. Third-party code cross-built for Windows from
# Debian's own source packages, each piece by a function of its own (build_<name>) into a folder of
# its own in the user's cache:
#
#   $CACHE/mingw-<name>-<source version>-<key>
#
# where the key hashes the source package's version, the compiler, the build function's own text
# (its configure flags included) and the keys of what it is built on, so that a change of any of
# them builds that piece (and what stands on it) again, and nothing else. A folder counts only once
# its .complete file is written. Each folder also gets share/licenses/<name>/ (the package's licence
# texts and Debian's copyright file) and .source ("<source package> <version>"), for the notices of
# what is shipped.
#
#   cross_lib NAME SOURCE_PACKAGE [DEPENDENCY...]   makes sure NAME is built (or unpacked from a packed
#                                                   copy of its folder, see unpack_seed); sets LIB_PREFIX[NAME]
#
# A new piece is one function and one cross_lib line: build_<name> SRC PREFIX runs in an empty
# build folder with the dependencies' pkg-config files, headers and libraries on the paths.
#
# Needs from the caller: CACHE, WORK, JOBS, as_root, step, took.

MINGW_HOST=x86_64-w64-mingw32
MINGW_CC=$MINGW_HOST-gcc-posix
MINGW_PACKAGES=(gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev nasm pkg-config autoconf
                automake libtool make g++-mingw-w64-x86-64-posix cmake ninja-build libutfcpp-dev)
# Debian builds its autotools packages with -O2 (dpkg-buildflags); without it lame's configure
# picks no optimisation at all for gcc 12, and MP3 encoding runs about 4 times slower.
MINGW_CFLAGS="-O2"
declare -A LIB_PREFIX LIB_KEY LIB_VERSION

# unpack_seed FOLDER [FIX]: a packed copy of the cache folder FOLDER (its name, which carries the
# key, plus .tar.xz) unpacked in its place, when one is at hand: in $LOUDWISE_SEED_DIR when set, else
# in the shared cache beside the clone and in /work/shared/cache. FIX, when given, is run on the
# unpacked folder before it takes its place (Qt's names the folder it was built in). False when there
# is none, or none unpacked whole.
unpack_seed() {
  local folder=$1 fix=${2:-} name dir file tmp dirs=("$PROJECT/../shared/cache" /work/shared/cache)
  name=$(basename "$folder")
  [ -z "${LOUDWISE_SEED_DIR:-}" ] || dirs=("$LOUDWISE_SEED_DIR")
  for dir in "${dirs[@]}"; do
    file=$dir/$name.tar.xz
    [ -f "$file" ] || continue
    step "$name: unpacking $file"
    tmp=$(mktemp -d "$CACHE/.seed.XXXXXX")
    if tar -xJf "$file" -C "$tmp" && [ -f "$tmp/$name/.complete" ] && { [ -z "$fix" ] || "$fix" "$tmp/$name"; } &&
       rm -rf "$folder" && mv "$tmp/$name" "$folder"; then
      rm -rf "$tmp"
      took "unpacking $name"
      return 0
    fi
    echo "windows: $file did not unpack; trying elsewhere, else building it" >&2
    rm -rf "$tmp"
  done
  return 1
}

# apt-get source needs a deb-src entry.
ensure_deb_src() {
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    as_root apt-get update
  fi
}

# The versions of a source package apt knows, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | sort_versions_descending
}
sort_versions_descending() {
  local versions=() v i j t
  while read -r v; do versions+=("$v"); done
  for (( i=0; i<${#versions[@]}; i++ )); do
    for (( j=i+1; j<${#versions[@]}; j++ )); do
      if dpkg --compare-versions "${versions[$j]}" gt "${versions[$i]}"; then
        t=${versions[$i]}; versions[$i]=${versions[$j]}; versions[$j]=$t
      fi
    done
  done
  [ ${#versions[@]} -eq 0 ] || printf '%s\n' "${versions[@]}"
}

# The environment a build_<name> function runs in: only the dependencies' files, never the host's.
lib_env() {
  local pc="" inc="" lib="" d
  for d in "$@"; do
    pc+="${pc:+:}${LIB_PREFIX[$d]}/lib/pkgconfig"
    inc+=" -I${LIB_PREFIX[$d]}/include"
    lib+=" -L${LIB_PREFIX[$d]}/lib"
  done
  # --define-prefix: a .pc file's prefix is where it lies now, so a cache folder copied elsewhere
  # (seeded from another machine's cache) still builds what stands on it.
  export PKG_CONFIG_LIBDIR="$pc" PKG_CONFIG_PATH="" PKG_CONFIG="pkg-config --define-prefix"
  export DEP_CPPFLAGS="${inc# }" DEP_LDFLAGS="${lib# }"
}

cross_lib() {
  local name=$1 package=$2; shift 2
  local deps=("$@") d recipe version key prefix src_parent src build log
  # What shapes the build: the function, the helpers it calls, its options (an array <NAME>_OPTIONS,
  # when it has one), the compiler and the flags.
  local options_var="${name^^}_OPTIONS"
  recipe=$(declare -f "build_$name" autotools_build licences; declare -p "$options_var" 2>/dev/null
           $MINGW_CC --version | head -1; echo "$MINGW_CFLAGS")
  for d in "${deps[@]}"; do recipe+=$'\n'"$d ${LIB_KEY[$d]}"; done
  local versions
  versions=$(source_versions "$package")
  [ -n "$versions" ] || { ensure_deb_src; as_root apt-get update >/dev/null; versions=$(source_versions "$package"); }
  [ -n "$versions" ] || { echo "windows: no source package $package" >&2; return 1; }
  for version in $versions; do
    key=$(printf '%s\n' "$package=$version" "$recipe" | sha1sum | cut -c1-10)
    prefix=$CACHE/mingw-$name-${version//[:~+]/_}-$key
    if [ -f "$prefix/.complete" ] || unpack_seed "$prefix"; then
      LIB_PREFIX[$name]=$prefix; LIB_KEY[$name]=$key; LIB_VERSION[$name]=$version
      return 0
    fi
    step "$name: Debian's $package $version for MinGW into $prefix ($JOBS jobs)"
    src_parent=$WORK/lib-src/$name
    rm -rf "$src_parent" && mkdir -p "$src_parent"
    log=$WORK/lib-$name.log
    # The newest version's files can be missing from the mirror (a security update's): then the next.
    if ! (cd "$src_parent" && apt-get source -q "$package=$version") > "$log" 2>&1; then
      echo "windows: the source of $package $version cannot be fetched ($(grep -m1 -oE '[0-9]{3}  [A-Za-z ]+\[' "$log" | sed 's/ *\[$//' | grep . || echo "see $log")); trying an older one" >&2
      continue
    fi
    src=$(find "$src_parent" -mindepth 1 -maxdepth 1 -type d | head -1)
    build=$WORK/lib-build/$name
    rm -rf "$build" "$prefix" && mkdir -p "$build" "$prefix"
    # In the background and waited for, so that set -e holds inside the build (it would not in a
    # condition), and any failing command fails the piece.
    (set -e; cd "$build"; lib_env "${deps[@]}"; "build_$name" "$src" "$prefix") >> "$log" 2>&1 &
    if ! wait $!; then
      tail -40 "$log"
      rm -rf "$prefix"
      echo "windows: building $name failed: $log (its build folder: $build)" >&2
      return 1
    fi
    mkdir -p "$prefix/share/licenses/$name"
    cp "$src/debian/copyright" "$prefix/share/licenses/$name/debian-copyright"
    printf '%s %s\n' "$package" "$version" > "$prefix/.source"
    printf '%s\n' "$recipe" > "$prefix/.complete"
    rm -rf "$build" "$src_parent"
    LIB_PREFIX[$name]=$prefix; LIB_KEY[$name]=$key; LIB_VERSION[$name]=$version
    took "$name"
    return 0
  done
  echo "windows: no version of Debian's source package $package could be fetched with apt-get source" \
       "(tried $(echo $versions); see $WORK/lib-$name.log): check the deb-src entries in /etc/apt/sources.list.d" \
       "and run apt-get update" >&2
  return 1
}

# licences SRC PREFIX NAME FILE...: the package's own licence texts into the notices folder.
licences() {
  local src=$1 prefix=$2 name=$3; shift 3
  mkdir -p "$prefix/share/licenses/$name"
  local f
  for f in "$@"; do cp "$src/$f" "$prefix/share/licenses/$name/"; done
}

# An autotools package, static only, for MinGW.
autotools_build() {
  local src=$1 prefix=$2; shift 2
  "$src/configure" --host=$MINGW_HOST --prefix="$prefix" --enable-static --disable-shared \
    CC=$MINGW_CC CFLAGS="$MINGW_CFLAGS" CPPFLAGS="$DEP_CPPFLAGS" LDFLAGS="$DEP_LDFLAGS" "$@"
  make -j"$JOBS"
  make install
}

build_zlib() {
  # zlib's own configure cross-builds when CHOST is set (Debian's tarball has no win32/ makefiles).
  CHOST=$MINGW_HOST CC=$MINGW_CC CFLAGS="$MINGW_CFLAGS" "$1/configure" --static --prefix="$2"
  make -j"$JOBS" libz.a
  make install
  licences "$1" "$2" zlib LICENSE
}
build_ogg() {
  autotools_build "$1" "$2"
  licences "$1" "$2" ogg COPYING
}
build_vorbis() {
  (cd "$1" && autoreconf -fi)   # Debian's patches touch Makefile.am; Debian reconfigures too
  autotools_build "$1" "$2" --disable-docs --disable-examples --disable-oggtest
  licences "$1" "$2" vorbis COPYING
}
build_opus() {
  # Its configure turns on _FORTIFY_SOURCE unless it is set, and MinGW keeps those checks in libssp.
  DEP_CPPFLAGS="$DEP_CPPFLAGS -D_FORTIFY_SOURCE=0" autotools_build "$1" "$2" --disable-doc --disable-extra-programs
  licences "$1" "$2" opus COPYING
}
build_lame() {
  (cd "$1" && autoreconf -fi)
  autotools_build "$1" "$2" --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks
  licences "$1" "$2" lame COPYING LICENSE
}
build_sdl2() {
  # Audio (WASAPI, DirectSound, winmm) and video (Direct3D) for ffplay; nothing else.
  autotools_build "$1" "$2" --disable-joystick --disable-haptic --disable-hidapi --disable-sensor --disable-power \
    --disable-video-opengl --disable-video-opengles --disable-video-vulkan --disable-video-x11 \
    --disable-video-wayland
  licences "$1" "$2" sdl2 LICENSE.txt
}

# ffmpeg, ffplay and ffprobe, LGPL (no --enable-gpl, no --enable-nonfree), linked statically so that
# no DLL ships with them. Only the components the program uses (the five output formats, their
# inputs, covers, the decoded PCM the meter reads through a pipe as f32le, loudnorm and the gain
# filters; ffplay's audio output) and those its test suite generates audio with (lavfi sources,
# Opus, a video stream in Matroska).
FFMPEG_OPTIONS=(
  --enable-protocol=file,pipe
  --enable-avdevice --enable-indev=lavfi
  --enable-demuxer=wav,w64,aiff,mp3,flac,aac,mov,matroska,ogg,ffmetadata,image2,image_jpeg_pipe,image_png_pipe
  --enable-muxer=wav,w64,mp3,flac,ipod,mp4,mov,matroska,matroska_audio,ogg,oga,opus,adts,ffmetadata,image2,null
  --enable-muxer=pcm_f32le
  --enable-decoder=pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le
  --enable-decoder=pcm_f64be,pcm_u8,pcm_s8,pcm_alaw,pcm_mulaw,adpcm_ms,adpcm_ima_wav
  --enable-decoder=mp1,mp1float,mp2,mp2float,mp3,mp3float,flac,aac,aac_fixed,aac_latm,alac,vorbis,opus
  --enable-decoder=mjpeg,png,ffv1,rawvideo
  --enable-encoder=pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,libmp3lame,flac,aac,libvorbis,libopus
  --enable-encoder=mjpeg,png,ffv1,wrapped_avframe
  --enable-parser=aac,aac_latm,flac,mpegaudio,vorbis,opus,mjpeg,png
  --enable-bsf=aac_adtstoasc,null
  --enable-filter=loudnorm,ebur128,volume,aresample,alimiter,aformat,asplit,amerge,pan,amix,anull,atrim,apad,afade
  --enable-filter=abuffer,abuffersink,buffer,buffersink,format,null,trim,scale,concat,ametadata,astats
  --enable-filter=volumedetect,asetnsamples,anullsrc,sine,aevalsrc,anoisesrc,testsrc,color,join
)
build_ffmpeg() {
  "$1/configure" --prefix="$2" \
    --enable-cross-compile --target-os=mingw32 --arch=x86_64 --cross-prefix=$MINGW_HOST- --cc=$MINGW_CC \
    --pkg-config=pkg-config --pkg-config-flags="--static --define-prefix" \
    --extra-cflags="$DEP_CPPFLAGS" --extra-ldflags="$DEP_LDFLAGS -static" \
    --disable-doc --disable-debug --disable-autodetect --disable-network --enable-w32threads \
    --disable-everything "${FFMPEG_OPTIONS[@]}" \
    --enable-zlib --enable-sdl2 --enable-libmp3lame --enable-libvorbis --enable-libopus --disable-postproc
  # The configuration must stay LGPL: the build refuses anything else.
  grep -q '^#define CONFIG_GPL 0' config.h && grep -q '^#define CONFIG_NONFREE 0' config.h
  make -j"$JOBS"
  make install
  licences "$1" "$2" ffmpeg COPYING.LGPLv2.1 LICENSE.md
  # The configure line, which `ffmpeg -version` prints too, for the notices.
  sed -n 's/^#define FFMPEG_CONFIGURATION "\(.*\)"$/\1/p' config.h > "$2/share/licenses/ffmpeg/configuration"
}

# TagLib, which the program links for the loudness tags: static, with zlib as Debian builds it (for
# compressed ID3v2 frames), through its own CMake build. Debian's patch takes utf8-cpp from
# libutfcpp-dev, headers only, the same on every platform.
build_taglib() {
  cat > toolchain.cmake <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER $MINGW_CC)
set(CMAKE_CXX_COMPILER $MINGW_HOST-g++-posix)
set(CMAKE_RC_COMPILER $MINGW_HOST-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$MINGW_HOST)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
  # Built once per key, so a compiler cache would only take room.
  env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER cmake -G Ninja -S "$1" -B . \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$2" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_BINDINGS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DWITH_ZLIB=ON -DZLIB_INCLUDE_DIR="${LIB_PREFIX[zlib]}/include" -DZLIB_LIBRARY="${LIB_PREFIX[zlib]}/lib/libz.a" \
    -DCMAKE_CXX_FLAGS="$MINGW_CFLAGS -I/usr/include/utf8cpp"
  cmake --build . --parallel "$JOBS"
  cmake --install .
  licences "$1" "$2" taglib COPYING.LGPL COPYING.MPL
}

# TagLib for the project's build; LIB_PREFIX[taglib] and LIB_PREFIX[zlib] are where it is.
ensure_windows_taglib() {
  cross_lib zlib zlib
  cross_lib taglib taglib zlib
}

# The Windows tools, built from their sources as needed; prints where they are.
ensure_windows_ffmpeg() {
  cross_lib zlib zlib
  cross_lib ogg libogg
  cross_lib vorbis libvorbis ogg
  cross_lib opus opus
  cross_lib lame lame
  cross_lib sdl2 libsdl2
  cross_lib ffmpeg ffmpeg zlib ogg vorbis opus lame sdl2
}
