#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet. Asks dpkg first, so
# that with everything there it costs well under a second; apt runs (as root, or through sudo)
# only for what is missing.
#   scripts/install-missing.sh [--if-available] PACKAGE...
# --if-available: a package this system's archive does not offer is left out instead of failing
# the install, and its name is printed on standard output, one a line.
set -euo pipefail
if_available=0
if [ "${1:-}" = --if-available ]; then
  if_available=1
  shift
fi

# One question for all: dpkg reads its whole database on each, which takes a good part of a
# second on a busy machine.
declare -A installed=()
while IFS=$'\t' read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "$@" 2>/dev/null || true)
missing=()
for p in "$@"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900)
export DEBIAN_FRONTEND=noninteractive
echo "installing ${missing[*]}" >&2
"${apt[@]}" update -qq
if ((if_available)); then
  offered=()
  for p in "${missing[@]}"; do
    candidate=$(apt-cache policy "$p" 2>/dev/null | awk '/Candidate:/ {print $2}')
    if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
      echo "$p"
    else
      offered+=("$p")
    fi
  done
  ((${#offered[@]})) || exit 0
  missing=("${offered[@]}")
fi
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
