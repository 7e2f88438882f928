#!/usr/bin/env bash
# Sets up, builds and runs every test: host core (GoogleTest/CTest), the page in Chromium,
# the real program end to end under Xvfb, and the Win32 backend under Wine.
# Ends with the time each stage took and one line "N passed, N failed" over all stages.
#
#   --quick   the edit loop: set-up, the build, the host core's tests and the page's tests only
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: $0 [--quick]"; exit 2 ;;
esac
logs=$(mktemp -d)
passed=0 failed=0 status=0

# Seconds per stage, printed at the end with the load average: the machine may be shared.
times=() since=$SECONDS
took() {  # name: the time since the previous call
  times+=("$(printf '%5d s  %s' $((SECONDS - since)) "$1")")
  since=$SECONDS
}
summary() {
  echo
  printf '%s\n' "${times[@]}"
  printf '%5d s  in all (load average at the end: %s)\n' "$SECONDS" "$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$passed passed, $failed failed"
}

"$root/scripts/setup.sh" || { echo "setup failed"; exit 1; }
took "set-up"
"$root/scripts/build.sh" || { echo "build failed"; exit 1; }
took "build"
if [ "$quick" = 0 ]; then
  # Packagers build the Release configuration (-O3): it must build too. The build only, to keep
  # time.
  echo "=== Release build (build-release/)"
  PELLORY_BUILD_DIR="$root/build-release" "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release \
    -DPELLORY_BUILD_TESTS=OFF >"$logs/release.log" 2>&1 ||
    { cat "$logs/release.log"; echo "Release build failed"; exit 1; }
  # The test-only hooks stay out of what packagers ship.
  if grep -q PELLORY_SCHEME_LOG "$root/build-release/host/src/shell/PelloryImageViewer"; then
    echo "=== the Release build reads PELLORY_SCHEME_LOG: test hooks in a packager's build"
    status=1 failed=$((failed + 1))
  fi
  # The engine's library must bind to our recvmsg (launch_handshake.cpp), or a helper process
  # that dies young ends the program again; only the end-to-end tests' build would show it.
  if ! nm -D --defined-only "$root/build-release/host/src/shell/PelloryImageViewer" | grep -qw recvmsg; then
    echo "=== the Release build does not export recvmsg: the engine's launcher would not reach ours"
    status=1 failed=$((failed + 1))
  fi
  took "Release build"
fi

count_ctest() {  # adds the counts of a ctest log
  local line n f
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  [ -n "$line" ] || { failed=$((failed + 1)); return; }
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  n=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + n - f)) failed=$((failed + f))
}
count_node() {  # adds the counts of a node --test log
  local p f
  p=$(grep -E '^# pass [0-9]+' "$1" | tail -1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$1" | tail -1 | awk '{print $3}')
  [ -n "$p" ] || { failed=$((failed + 1)); return; }
  passed=$((passed + p)) failed=$((failed + ${f:-0}))
}
stage() {  # name, log, command...
  local name=$1 log=$2; shift 2
  echo "=== $name"
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  [ "$rc" = 0 ] || { echo "=== $name failed (exit $rc)"; status=1; }
}

stage "host core" "$logs/ctest.log" ctest --test-dir "$root/build" --output-on-failure -j2 --timeout 120
count_ctest "$logs/ctest.log"
took "host core tests"

page_tests() {
  # Every stage runs and counts: a stage whose files went missing, or whose script lost its run
  # bit, fails here rather than dropping out of the total unseen.
  if compgen -G "tests/page/*.test.mjs" >/dev/null; then
    stage "page (Chromium)" "$logs/page.log" node --test --test-concurrency=2 tests/page/
    count_node "$logs/page.log"
  else
    echo "=== page (Chromium): no test files in tests/page"
    status=1 failed=$((failed + 1))
  fi
  took "page tests"
}

if [ "$quick" = 1 ]; then
  page_tests
  summary
  [ "$status" = 0 ] && [ "$failed" = 0 ]
  exit
fi

# The host core and its tests again, with AddressSanitizer + UndefinedBehaviorSanitizer, and each
# libFuzzer harness of tests/fuzz for a bounded time: clang, no shell, its own build folder.
checked="${PELLORY_CHECKED_BUILD_DIR:-$root/build-asan}"
echo "=== checked build (ASan + UBSan, fuzzers) in $checked"
if { [ -f "$checked/build.ninja" ] ||
     CC=clang CXX=clang++ cmake -S "$root" -B "$checked" -G Ninja -DPELLORY_BUILD_SHELL=OFF \
       -DPELLORY_SANITIZE=ON -DPELLORY_FUZZ=ON >/dev/null; } && cmake --build "$checked"; then
  stage "host core under sanitizers, fuzzers" "$logs/checked.log" \
    ctest --test-dir "$checked" --output-on-failure -j2 --timeout 180
  count_ctest "$logs/checked.log"
  # Executions per harness, from the full output CTest keeps.
  awk '/Testing: fuzz\./ { name = $NF } /^Done [0-9]+ runs in/ && name { print "  " name ": " $2 " runs in " $5 " s"; name = "" }' \
    "$checked/Testing/Temporary/LastTest.log"
else
  echo "=== checked build failed"
  status=1 failed=$((failed + 1))
fi
took "checked build, its tests and the fuzzers"

page_tests

# End-to-end files run three at a time: most of a file's time is spent waiting on windows, web
# processes and the time a test gives something to go wrong (two used 0.6 of two cores), so three
# share them well; each has its own display, bus, home and runtime folder. The real program under Xvfb
# depends on a window manager's and a web process's timing, so a file that fails is then run once
# more on its own and the second result counts; the first failure stays in the output, marked, so
# a flaky test is seen rather than hidden.
e2e_lanes=${PELLORY_E2E_LANES:-3}
# Files that stage input in the second or so between a window showing and its page being ready:
# beside two other files on a busy machine the page is often ready before the test sees the window,
# and there is nothing left to stage. They run one at a time after the others.
e2e_alone=" early-input.test.mjs start-picture.test.mjs "
e2e_file() {  # file, log: runs the file; its exit status and seconds beside the log
  local t=$SECONDS
  node --test "$1" >"$2" 2>&1
  echo $? >"$2.rc"
  echo $((SECONDS - t)) >"$2.secs"
}
compgen -G "tests/e2e/*.test.mjs" >/dev/null ||
  { echo "=== end to end: no test files in tests/e2e"; status=1 failed=$((failed + 1)); }
echo "=== end to end, $e2e_lanes files at a time"
running=0
for f in tests/e2e/*.test.mjs; do
  [ -e "$f" ] || continue
  [[ $e2e_alone == *" $(basename "$f") "* ]] && continue
  if ((running >= e2e_lanes)); then wait -n; running=$((running - 1)); fi
  e2e_file "$f" "$logs/e2e-$(basename "$f").log" &
  running=$((running + 1))
done
wait
for f in tests/e2e/*.test.mjs; do
  [[ $e2e_alone == *" $(basename "$f") "* ]] && e2e_file "$f" "$logs/e2e-$(basename "$f").log"
done
for f in tests/e2e/*.test.mjs; do
  [ -e "$f" ] || continue
  log="$logs/e2e-$(basename "$f").log"
  echo "=== end to end: $f"
  if [ "$(cat "$log.rc" 2>/dev/null)" != 0 ]; then
    cat "$log"
    echo "=== end to end: $f failed; running it once more, alone (flaky on a busy machine?)"
    e2e_file "$f" "$log"
    [ "$(cat "$log.rc")" = 0 ] || status=1
  fi
  cat "$log"
  count_node "$log"
  times+=("$(printf '%5d s    end to end: %s' "$(cat "$log.secs")" "$(basename "$f")")")
done
took "end to end in all ($e2e_lanes files at a time)"

stage "win32 backend (Wine)" "$logs/win32.log" scripts/test-win32.sh
count_ctest "$logs/win32.log"
took "win32 backend: build and tests"

summary
[ "$status" = 0 ] && [ "$failed" = 0 ]
