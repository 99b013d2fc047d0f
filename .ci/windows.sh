#!/usr/bin/env bash
# Cross-builds the Windows flavour with mingw-w64 and runs its whole test suite
# through Wine, headless. Installs what the machine lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${QUARVEL_WINDOWS_BUILD_DIR:-build-windows}
jobs=${QUARVEL_JOBS:-$(nproc)}
test_timeout=${QUARVEL_WINDOWS_TEST_TIMEOUT:-600}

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
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${need[@]}"
fi
time_installs=$(took "$t")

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
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DQUARVEL_WINE="$wine" -DQUARVEL_WERROR=ON
cmake --build "$build_dir" -j"$jobs"
time_build=$(took "$t")

t=$(now)
status=0
ctest --test-dir "$build_dir" --output-on-failure --timeout "$test_timeout" -j"$jobs" || status=$?
time_tests=$(took "$t")

echo "windows: installs ${time_installs} s, wine start ${time_wine} s, build ${time_build} s, tests ${time_tests} s"
exit "$status"
