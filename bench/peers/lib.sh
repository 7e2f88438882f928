# What the peer benches share, sourced by them after they set `root`, `here` (this folder) and
# `work` (their scratch folder): the pixel waiter, one display with a window manager and a session
# bus for the whole run, every process they start ended on the way out, a private home per
# viewer, PSS of a process tree, and the raw figures with their medians.

# Builds the pixel waiter into $work; sets `pixwait`.
build_pixwait() {
  cc -O2 -Wall -Wextra -o "$work/pixwait" "$here/pixwait.c" -lX11 -lXtst
  pixwait=$work/pixwait
}

started=() # every process the bench started, ended in reverse order on the way out
descendants() {
  local c
  for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$c"
    descendants "$c"
  done
}
stop_tree() { # ends a process and everything below it, politely first
  local all p i
  mapfile -t all < <(echo "$1"; descendants "$1")
  for p in "${all[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for i in $(seq 50); do
    local alive=0
    for p in "${all[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    ((alive)) || return 0
    sleep 0.1
  done
  for p in "${all[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
}
stop_started() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop_tree "${started[i]}"; done
}

# Xvfb 1920x1080 on the first free display from $1, openbox maximising every window, a private
# session bus; all of it ends when the script does.
start_session() { # first-display-number
  local n=$1 i bus
  trap stop_started EXIT
  trap 'exit 130' INT TERM
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  export DISPLAY=:$n
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  started+=($!)
  for i in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  openbox --config-file "$here/openbox-rc.xml" >/dev/null 2>&1 &
  started+=($!)
  sleep 1
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  export DBUS_SESSION_BUS_ADDRESS
  started+=("$(sed -n 2p <<<"$bus")")
  # No accessibility bus runs here; without this every GTK viewer would wait for one.
  export NO_AT_BRIDGE=1 GDK_BACKEND=x11 QT_QPA_PLATFORM=xcb
}

home_env() { # the environment of a viewer's private, persistent user
  local h=$work/home/$1
  mkdir -p "$h/.config" "$h/.local/share" "$h/.cache"
  echo "HOME=$h XDG_CONFIG_HOME=$h/.config XDG_DATA_HOME=$h/.local/share XDG_CACHE_HOME=$h/.cache"
}

pss_mib() { # PSS of a process and all below it
  local total=0 p k
  for p in "$1" $(descendants "$1"); do
    k=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    total=$((total + ${k:-0}))
  done
  awk -v k="$total" 'BEGIN {printf "%.1f", k / 1024}'
}

# Raw figures, one a line: viewer, figure, value (or "timeout").
raw=$work/raw.tsv
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$raw"; }
# The value of a "key value" line of a pixwait answer.
field() { awk -v k="$1" '$1 == k {print $2; exit}' "$2"; }

# A figure of a viewer: "median min max count timeouts", or nothing when it was never taken.
stats() { # viewer figure
  awk -F'\t' -v v="$1" -v f="$2" '$1 == v && $2 == f {
      if ($3 == "timeout") t++; else x[n++] = $3 + 0 }
    END {
      if (!n) { if (t) print "- - - 0 " t; exit }
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (x[j] < x[i]) { s = x[i]; x[i] = x[j]; x[j] = s }
      m = n % 2 ? x[(n - 1) / 2] : (x[n / 2 - 1] + x[n / 2]) / 2
      printf "%g %g %g %d %d\n", m, x[0], x[n - 1], n, t + 0 }' "$raw"
}

# Where a bench writes its table: $OUT when given (a name is taken inside bench/results), or
# bench/results/<default>-DATE.md, with -2, -3 ... after the date where that is taken already.
results_file() { # default-name
  local dir=$root/bench/results base n=2 out
  if [ -n "${OUT:-}" ]; then
    case $OUT in */*) echo "$OUT" ;; *) echo "$dir/$OUT" ;; esac
    return
  fi
  base=$dir/$1-$(date -u +%Y-%m-%d)
  out=$base.md
  while [ -e "$out" ]; do out=$base-$n.md; n=$((n + 1)); done
  echo "$out"
}
