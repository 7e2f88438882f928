#!/usr/bin/env bash
# Installs every Debian and npm package the project needs: the Debian packages of the lists in
# scripts/packages/ (one list per purpose), then the npm packages of package.json. Idempotent:
# when everything is there it only asks dpkg and returns in well under a second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t wanted < <(sed 's/#.*//' "$root"/scripts/packages/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
"$root/scripts/install-missing.sh" "${wanted[@]}"

# The machine's Node.js may bundle its own npm (not Debian's package, which would conflict with
# it): ask for Debian's npm only when there is no npm at all.
if [ -f "$root/package.json" ] && ! command -v npm >/dev/null; then
  "$root/scripts/install-missing.sh" npm
fi

if [ -f "$root/package.json" ]; then
  stamp="$root/node_modules/.setup-stamp"
  if [ ! -f "$stamp" ] || [ "$root/package-lock.json" -nt "$stamp" ]; then
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
fi
