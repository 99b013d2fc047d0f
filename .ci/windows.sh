#!/usr/bin/env bash
# Cross-builds the Windows flavour with mingw-w64 and runs its whole test suite
# through Wine, headless. Installs what the machine lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${QUARVEL_WINDOWS_BUILD_DIR:-build-windows}
jobs=${QUARVEL_JOBS:-$(nproc)}
test_timeout=${QUARVEL_WINDOWS_TEST_TIMEOUT:-600}
# libpng built for the target lives here between runs; QUARVEL_WINDOWS_PNG=0
# builds without it (PNG input refused, its tests skipped).
deps_dir=$(realpath -m "${QUARVEL_WINDOWS_DEPS_DIR:-$build_dir/deps}")
want_png=${QUARVEL_WINDOWS_PNG:-1}
mingw_root=/usr/x86_64-w64-mingw32
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake

now() { echo "${EPOCHREALTIME/,/.}"; }
took() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# The loader: on PATH where the wine package is installed, otherwise where
# Debian's wine64 package keeps it.
find_wine() {
  command -v wine64 && return
  [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64 && return
  command -v wine
}

# The server that belongs to that loader, so their versions match.
find_wineserver() {
  local dir
  dir=$(dirname "$1")
  for candidate in "$dir/wineserver64" "$dir/wineserver"; do
    [ -x "$candidate" ] && echo "$candidate" && return
  done
  command -v wineserver
}

t=$(now)
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
find_wine >/dev/null || need+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
png_cached() { [ -f "$deps_dir/lib/libpng16.a" ] && [ -f "$deps_dir/include/png.h" ]; }
deflate_cached() { [ -f "$deps_dir/lib/libdeflate.a" ] && [ -f "$deps_dir/include/libdeflate.h" ]; }
if [ "$want_png" = 1 ]; then
  [ -f "$mingw_root/lib/libz.a" ] || need+=(libz-mingw-w64-dev)
  { png_cached && deflate_cached; } || command -v dpkg-source >/dev/null || need+=(dpkg-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${need[@]}"
fi
time_installs=$(took "$t")

# The deb-src twin of every deb entry this machine's apt knows, so that
# Debian's source of libpng can be had from wherever its binaries come from.
write_source_entries() {
  local out=$1 file n=0
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file" >"$out/src-$n.list"
    n=$((n + 1))
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$out/src-$n.sources"
    n=$((n + 1))
  done
}

# Debian's source of package $1 unpacked under $2/src; echoes its folder.
# apt works on lists of its own in $2: the machine's sources and package
# lists stay as they are. Newest version first; a version the archive lists
# but no longer serves falls through to the next.
fetch_source() {
  local package=$1 work=$2
  # apt's download user must be able to write there.
  chmod 755 "$work"
  mkdir -p "$work/parts" "$work/lists/partial" "$work/src"
  chown _apt "$work/lists/partial" "$work/src" 2>/dev/null || true
  write_source_entries "$work/parts"
  local apt_opts=(-q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts"
    -o "Dir::State::Lists=$work/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
  # An entry without sources only costs its own index; what remains may hold the package.
  apt-get "${apt_opts[@]}" update >"$work/update.log" 2>&1 || true
  local version got=""
  for version in $(apt-cache "${apt_opts[@]}" showsrc "$package" 2>/dev/null |
                        awk '/^Version:/ { print $2 }' | sort -r -V -u); do
    rm -rf "$work/src"/*
    if (cd "$work/src" && apt-get "${apt_opts[@]}" source "$package${version:+=$version}" \
          >"$work/source.log" 2>&1); then
      got=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
      [ -n "$got" ] && break
    fi
  done
  if [ -z "$got" ]; then
    tail -n 5 "$work/source.log" >&2 || true
    return 1
  fi
  echo "$got"
}

# Debian's libpng source, built with the mingw toolchain into $deps_dir as a
# static library. Fails softly: without libpng the build goes on and the PNG
# tests skip.
build_libpng() {
  local work got status=0
  work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-libpng.XXXXXX")
  if ! got=$(fetch_source libpng1.6 "$work"); then
    echo "windows: libpng source not to be had; building without PNG" >&2
    rm -rf "$work"
    return 1
  fi
  echo "windows: building $(basename "$got") for the target"
  {
    cmake -S "$got" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps_dir" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DSKIP_INSTALL_FILES=ON -DSKIP_INSTALL_EXECUTABLES=ON \
      -DZLIB_LIBRARY="$mingw_root/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingw_root/include" &&
      cmake --build "$work/build" -j"$jobs" &&
      cmake --install "$work/build"
  } >"$work/build.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "windows: libpng did not build; building without PNG" >&2
    tail -n 20 "$work/build.log" >&2
    rm -rf "$deps_dir"
  fi
  rm -rf "$work"
  return "$status"
}

# Debian's libdeflate source, whose own Makefile builds the static library
# with the mingw compiler, into $deps_dir. Fails softly: without it PNG data
# goes through libpng and zlib, as on a machine without libdeflate.
build_libdeflate() {
  local work got status=0
  work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-libdeflate.XXXXXX")
  if ! got=$(fetch_source libdeflate "$work"); then
    echo "windows: libdeflate source not to be had; PNG data goes through zlib" >&2
    rm -rf "$work"
    return 1
  fi
  echo "windows: building $(basename "$got") for the target"
  # The Makefile names a mingw static library libdeflatestatic.lib.
  {
    make -C "$got" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
      libdeflatestatic.lib &&
      mkdir -p "$deps_dir/lib" "$deps_dir/include" &&
      cp "$got/libdeflatestatic.lib" "$deps_dir/lib/libdeflate.a" &&
      cp "$got/libdeflate.h" "$deps_dir/include/libdeflate.h"
  } >"$work/build.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "windows: libdeflate did not build; PNG data goes through zlib" >&2
    tail -n 20 "$work/build.log" >&2
    rm -f "$deps_dir/lib/libdeflate.a" "$deps_dir/include/libdeflate.h"
  fi
  rm -rf "$work"
  return "$status"
}

t=$(now)
png_args=(-DQUARVEL_PNG=OFF)
if [ "$want_png" = 1 ]; then
  if png_cached || build_libpng; then
    png_args=(-DQUARVEL_PNG=ON -DPNG_LIBRARY="$deps_dir/lib/libpng16.a"
      -DPNG_PNG_INCLUDE_DIR="$deps_dir/include")
  fi
fi
if [ "$want_png" = 1 ] && [ "${png_args[0]}" = -DQUARVEL_PNG=ON ]; then
  if deflate_cached || build_libdeflate; then
    png_args+=(-DQUARVEL_DEFLATE_LIBRARY="$deps_dir/lib/libdeflate.a"
      -DQUARVEL_DEFLATE_INCLUDE_DIR="$deps_dir/include")
  fi
fi
time_libpng=$(took "$t")

wine=$(find_wine)
wineserver=$(find_wineserver "$wine")

# A prefix of our own, nothing on screen, and only the errors that matter:
# err+module still names a missing DLL, which plain -all would hide.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-wine.XXXXXX")
export WINEPREFIX
export WINEDEBUG=-all,err+module
export WINEARCH=win64
# No Mono or Gecko: nothing here needs them, and wineboot would try to fetch them.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY

stop_wine() {
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

# Wine's background services must not inherit CTest's output pipe, or CTest
# waits for them forever: start them here with every stream on /dev/null.
t=$(now)
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
time_wine=$(took "$t")

t=$(now)
# The windows preset (toolchain, warnings as errors) in the folder asked for.
cmake --preset windows -B "$build_dir" -DQUARVEL_WINE="$wine" "${png_args[@]}"
cmake --build "$build_dir" -j"$jobs"
time_build=$(took "$t")

t=$(now)
status=0
ctest --test-dir "$build_dir" --output-on-failure --timeout "$test_timeout" -j"$jobs" || status=$?
time_tests=$(took "$t")

# Each test program is one CTest test here, so a skipped case would not show:
# name them from the programs' own output.
grep -h '^\[  SKIPPED \] .* ([0-9]* ms)$' "$build_dir/Testing/Temporary/LastTest.log" 2>/dev/null |
  sed 's/^/windows: /' || true

echo "windows: installs ${time_installs} s, libpng ${time_libpng} s, wine start ${time_wine} s," \
  "build ${time_build} s, tests ${time_tests} s"
exit "$status"
