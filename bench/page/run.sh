#!/usr/bin/env bash
# Opening folders of 10,000 and 100,000 images in the page (Chromium, fake host), with eog
# opening the same image in the same folders as the baseline. Prints a Markdown table.
#   bash bench/page/run.sh                 RUNS=5 SIZES=10000,100000 EOG=0 (leave eog out)
# Installs eog and the display tools it needs from Debian (as root, or with sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
"$root/scripts/setup.sh" >/dev/null || echo "bench: setup failed, going on with what is installed" >&2
if [ "${EOG:-1}" != 0 ]; then
  need=()
  for p in eog xvfb openbox dbus x11-utils gcc libc6-dev libx11-dev libxtst-dev; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || need+=("$p")
  done
  if ((${#need[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  fi
fi
exec node "$root/bench/page/open-folder.mjs"
