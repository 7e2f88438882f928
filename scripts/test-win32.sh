#!/usr/bin/env bash
# Cross-builds the host core with the Win32 file-system backend (mingw-w64) and runs its tests
# under 64-bit Wine, headless, through CTest. Prints CTest's closing line.
# Build folder: $PELLORY_WIN32_BUILD_DIR, else build-win32/ (its Wine prefix lives inside it).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PELLORY_WIN32_BUILD_DIR:-$root/build-win32}"

# Debian's wine64 without wine32: call the 64-bit loader itself, so that the wrapper does not
# complain about the missing 32-bit half on every start.
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
done
wineserver=$(command -v wineserver || true)
[ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64
if [ -z "$wine" ] || [ -z "$wineserver" ] || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "test-win32: wine64 or the mingw-w64 compiler is missing (scripts/packages/win32-backend.txt)"
  exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root/host/win32" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/host/win32/mingw-w64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null || exit 1
fi
cmake --build "$build" || exit 1

# A private prefix; no display (console tests only); no Mono or Gecko installers at its birth.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all DISPLAY= WAYLAND_DISPLAY=
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINESERVER="$wineserver"
cleanup() { "$wineserver" -k 2>/dev/null; }
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/.pellory-ready" ]; then
  echo "test-win32: creating the Wine prefix (once)"
  "$wine" wineboot --init >/dev/null 2>&1
  # Wine hides dot-names unless told not to; Windows does not.
  "$wine" reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1 || exit 1
  "$wineserver" -w
  touch "$WINEPREFIX/.pellory-ready"
fi

# A drive whose root is an empty folder: the root of an empty volume has no "." and "..", so
# its enumeration finds nothing at all, a case no ordinary folder shows.
rm -rf "$build/empty-volume" && mkdir -p "$build/empty-volume"
ln -sfn "$build/empty-volume" "$WINEPREFIX/dosdevices/y:"
export PELLORY_WIN32_EMPTY_DRIVE='Y:\'

# One server for every test process: each start then costs a fraction of a second. Its
# helper processes (services, devices) start with the first program and stay; start them here,
# away from CTest's output pipes, which they would otherwise hold open past a test's end.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
# Two at a time: each test is a Wine process of its own, mostly waiting on the server; their
# temporary folders carry the process id.
ctest --test-dir "$build" --output-on-failure -j2 --timeout 120
