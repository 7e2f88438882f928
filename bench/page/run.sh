#!/usr/bin/env bash
# Opening folders of 10,000 and 100,000 images in the page (Chromium, fake host), with eog
# opening the same image in the same folders as the baseline. Prints a Markdown table.
#   bash bench/page/run.sh                 RUNS=5 SIZES=10000,100000 EOG=0 (leave eog out)
# Installs eog and the display tools it needs from Debian (as root, or with sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/setup.sh" >/dev/null || echo "bench: setup failed, going on with what is installed" >&2
if [ "${EOG:-1}" != 0 ]; then
  "$root/scripts/install-missing.sh" eog xvfb openbox dbus x11-utils gcc libc6-dev libx11-dev libxtst-dev
fi
exec node "$root/bench/page/open-folder.mjs"
