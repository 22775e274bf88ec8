#!/usr/bin/env bash
# Runs the transport's test program many times side by side while busy loops
# hold every core, and counts passes, failures and hangs. Not part of CI: it
# is how a race that shows once in a hundred runs is found before CI finds it.
#
#   scripts/stress-transport.sh [-p preset] [-n runs] [-j parallel] [-m busy]
#                               [-t seconds] [-- test program arguments]
#
# preset: debug (default) or tsan, built beforehand; runs: 20; parallel: runs
# at once (default: all); busy: busy loops beside them (default: 8); seconds:
# a run still going after this is a hang (default: 1800). Each run is one
# whole program that runs its tests twice (--gtest_repeat=2, every test one
# after another in one process, so state one test leaves behind meets the
# next, its own second run included). The logs of runs that did not pass
# stay in build/<preset>/stress/.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=debug runs=20 parallel=0 busy=8 limit=1800
while getopts "p:n:j:m:t:" option; do
  case "$option" in
    p) preset=$OPTARG ;;
    n) runs=$OPTARG ;;
    j) parallel=$OPTARG ;;
    m) busy=$OPTARG ;;
    t) limit=$OPTARG ;;
    *) sed -n '5,15p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "$parallel" -gt 0 ] || parallel=$runs

program="build/$preset/tests/ZiVir/xmlrpc/xmlrpc_tests"
[ -x "$program" ] || { echo "build $program first (cmake --build --preset $preset --target xmlrpc_tests)" >&2; exit 2; }
arguments=("$@")
if [ "$preset" = tsan ]; then
  # As the tsan test preset: the processor-fault tests stay out.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  [ ${#arguments[@]} -gt 0 ] || arguments=(--gtest_filter='-*Fault.*')
fi
arguments=(--gtest_repeat=2 "${arguments[@]}")
# A test that hangs prints every thread's stack before the run's own limit;
# the bound is wide, for the slowest test on an overloaded machine.
export VM_TEST_WATCHDOG_SECONDS=${VM_TEST_WATCHDOG_SECONDS:-600}

logs="build/$preset/stress"
rm -rf "$logs"
mkdir -p "$logs"

busyPids=()
stopBusy() {
  for pid in "${busyPids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stopBusy EXIT
for ((i = 0; i < busy; i++)); do
  # Bounded even if this script is killed before its trap runs.
  timeout "$((limit + 60))" sh -c 'while :; do :; done' &
  busyPids+=($!)
done

runOne() {
  local index=$1 log="$logs/run-$1.log" status=0
  timeout --kill-after=10 "$limit" "$program" "${arguments[@]}" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo pass >"$logs/run-$index.result"
    rm -f "$log"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || grep -q '^watchdog: ' "$log"; then
    echo hang >"$logs/run-$index.result"
  else
    echo fail >"$logs/run-$index.result"
  fi
}

started=$(date +%s)
runPids=()
for ((i = 1; i <= runs; i++)); do
  if [ "${#runPids[@]}" -ge "$parallel" ]; then
    wait "${runPids[0]}" || true
    runPids=("${runPids[@]:1}")
  fi
  runOne "$i" &
  runPids+=($!)
done
for pid in "${runPids[@]}"; do wait "$pid" || true; done
stopBusy
trap - EXIT

count() { cat "$logs"/*.result | grep -cx "$1" || true; }
passes=$(count pass)
failures=$(count fail)
hangs=$(count hang)
echo "preset $preset: $runs runs, $parallel at once, $busy busy loops, $(($(date +%s) - started)) s:" \
  "$passes passed, $failures failed, $hangs hung"
if [ "$failures" -gt 0 ] || [ "$hangs" -gt 0 ]; then
  echo "logs: $logs"
  grep -h -E '^\[  FAILED  \]|^watchdog: ' "$logs"/*.log 2>/dev/null | sort | uniq -c | sort -rn | head -20
  exit 1
fi
