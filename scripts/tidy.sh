#!/usr/bin/env bash
# clang-tidy over the host core (host/src/lib, fs, render) with the checks of the root .clang-tidy
# and the compile commands of the build folder (scripts/build.sh writes them). Prints each
# finding once, then a count per check; exits 1 when there is any finding, 2 when it cannot run.
# Not part of scripts/test.sh: it takes minutes on two cores.
#   bash scripts/tidy.sh                 the whole core
#   bash scripts/tidy.sh FILE.cpp...     only these (paths from the repository root)
# PELLORY_BUILD_DIR: another build folder; JOBS: clang-tidy runs at once (default: the cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PELLORY_BUILD_DIR:-$root/build}"
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "tidy: clang-tidy is not installed (Debian package clang-tidy)" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json; run scripts/build.sh first" >&2
  exit 2
fi

if (($#)); then
  files=()
  for f in "$@"; do files+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); done
else
  # The core's sources as this build compiles them (the Win32 backend is the cross-build's).
  mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
    grep -E "^$root/host/src/(lib|fs|render)/[^/]+\.cpp$" | sort -u)
fi
if ((${#files[@]} == 0)); then
  echo "tidy: no core sources in $build/compile_commands.json" >&2
  exit 2
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P "${JOBS:-$(nproc)}" -I{} sh -c \
    '"$1" -p "$2" --quiet "$3" >"$4/$(basename "$3").log" 2>/dev/null || true' \
    _ "$tidy" "$build" {} "$out"

# A header's finding is reported by every file that includes it: keep each once.
findings=$(cat "$out"/*.log | grep -E '^/.+:[0-9]+:[0-9]+: (warning|error): ' | sort -u || true)
echo "tidy: ${#files[@]} files"
if [ -z "$findings" ]; then
  echo "tidy: no findings"
  exit 0
fi
printf '%s\n' "$findings" | sed "s|^$root/||"
echo
echo "tidy: $(printf '%s\n' "$findings" | wc -l) findings by check:"
printf '%s\n' "$findings" | sed -n 's/.*\[\([^]]*\)\]$/\1/p' | sort | uniq -c | sort -rn
exit 1
