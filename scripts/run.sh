#!/usr/bin/env bash
# Sets up, builds and runs the viewer. With no path it opens the bundled sample folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
target="${1:-$root/samples/aurora.png}"
exec "$root/build/host/src/shell/PelloryImageViewer" "$target"
