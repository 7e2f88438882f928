#!/usr/bin/env bash
# Channel figures in the real shell; see run.mjs. Settings by environment: CALLS, ENTRIES,
# FILE_MB, RUNS.
#   bash bench/channel/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
exec node "$root/bench/channel/run.mjs"
