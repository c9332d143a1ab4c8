#!/bin/sh
# Runs the test suite with a summary that fits an 80-column terminal: one progress line, each
# failing test by name as it fails, and the totals; ctest's whole output goes to a log file.
#
#   sh scripts/run-tests.sh BUILD_DIR [JOBS] [ctest arguments...]
#
# The log is BUILD_DIR/test.log (with every failing test's output). Exits 0 when every test
# passed, 1 otherwise.
set -eu
BUILD=${1:?usage: run-tests.sh BUILD_DIR [JOBS] [ctest arguments...]}
shift
JOBS=${1:-$(nproc)}
[ $# -gt 0 ] && shift
LOG=$BUILD/test.log
TTY=0
[ -t 1 ] && TTY=1

status=0
{
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@" 2>&1 || echo "@@ctest-failed"
} | tee "$LOG" | awk -v tty="$TTY" -v logfile="$LOG" '
  function cut(text) { return length(text) > 78 ? substr(text, 1, 75) "..." : text }
  function progress() {
    line = sprintf("%d/%d tests run, %d failed", done, total, failed)
    if (tty) printf "\r%-79s", line
    else if (done % 100 == 0 || done == total) print line
  }
  # "  12/1155 Test  #40: Suite.Name ......   Passed    0.02 sec"
  $2 == "Test" && $1 ~ /^[0-9]+\/[0-9]+$/ {
    split($1, n, "/"); done = n[1]; total = n[2]
    name = $4
    if ($0 ~ /Skipped +[0-9.]+ sec$/ || $0 ~ /Not Run \(Disabled\)/) {
      skipped++
    } else if ($0 !~ / Passed +[0-9.]+ sec$/) {
      failed++
      why = "failed"
      if (match($0, /\*\*\*[^*]*$/)) why = substr($0, RSTART + 3)
      sub(/ +[0-9.]+ sec$/, "", why)
      if (tty) printf "\r%-79s\r", ""
      print cut("FAILED " name " (" why ")")
      bad[failed] = name
    }
    progress()
    next
  }
  /^@@ctest-failed$/ { broken = 1; next }
  /^Total Test time/ { time = $0; sub(/^Total Test time \(real\) = */, "", time) }
  /tests passed, [0-9]+ tests failed/ { summary = $0 }
  /^No tests were found/ { print "no test matched"; broken = 1 }
  END {
    if (tty && done > 0) printf "\r%-79s\r", ""
    # The totals in the plain form CI reads: "tests: N passed, N failed, N skipped".
    if (total > 0) {
      printf "tests: %d passed, %d failed, %d skipped\n", total - failed - skipped, failed, skipped
      printf "time: %s\n", time
    }
    for (i = 1; i <= failed; i++) print cut("  failed: " bad[i])
    print cut("full log: " logfile)
    exit (failed > 0 || broken) ? 1 : 0
  }' || status=$?
exit "$status"
