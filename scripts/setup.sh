#!/usr/bin/env bash
# Installs every Debian and npm package the project needs. Idempotent: when everything is
# there it only asks dpkg and returns in well under a second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo

mapfile -t wanted < <(sed 's/#.*//' "$root"/scripts/packages/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  for hook in "$root"/scripts/packages/*.pre.sh; do
    [ -e "$hook" ] && $sudo bash "$hook"
  done
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The machine's Node.js may bundle its own npm (not Debian's package, which would conflict with
# it): ask for Debian's npm only when there is no npm at all.
if [ -f "$root/package.json" ] && ! command -v npm >/dev/null; then
  $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends npm >/dev/null
fi

if [ -f "$root/package.json" ]; then
  stamp="$root/node_modules/.setup-stamp"
  if [ ! -f "$stamp" ] || [ "$root/package-lock.json" -nt "$stamp" ]; then
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
fi
