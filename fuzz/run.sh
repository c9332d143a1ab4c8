#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time; fails on any finding.
#
#   sh fuzz/run.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default: $FUZZ_SECONDS, else 60). FUZZ_BUILD names the build directory
# (default build-fuzz), FUZZ_PARALLEL how many targets run at once (default 1), FUZZ_JOBS the
# build's parallelism, FUZZ_CMAKE_FLAGS more options for its configuration. New inputs go to $FUZZ_BUILD/fuzz-corpus/<target>, findings to
# $FUZZ_BUILD/fuzz-artifacts/<target>/; the seeds in fuzz/corpus/<target> are only read.
set -eu
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-${FUZZ_SECONDS:-60}}
[ $# -gt 0 ] && shift
BUILD=${FUZZ_BUILD:-build-fuzz}
PARALLEL=${FUZZ_PARALLEL:-1}
JOBS=${FUZZ_JOBS:-$(nproc)}

sh scripts/deps.sh fuzz
# shellcheck disable=SC2086 # FUZZ_CMAKE_FLAGS is a list of options
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRAZIZED_FUZZ=ON -DRAZIZED_TESTS=OFF ${FUZZ_CMAKE_FLAGS:-} >/dev/null
cmake --build "$BUILD" --target razized_fuzzers -j "$JOBS"

if [ $# -gt 0 ]; then
  TARGETS="$*"
else
  TARGETS=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# Runs one target; its log is kept beside its findings.
run_one() {
  name=$1
  bin="$BUILD/fuzz/$name"
  seeds="fuzz/corpus/${name#fuzz_}"
  work="$BUILD/fuzz-corpus/${name#fuzz_}"
  artifacts="$BUILD/fuzz-artifacts/${name#fuzz_}"
  log="$artifacts/last-run.log"
  if [ ! -x "$bin" ]; then
    echo "FAIL $name: not built (its sources are missing?)"
    return 1
  fi
  mkdir -p "$work" "$artifacts"
  if "$bin" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "ok   $name: ${SECONDS_EACH}s, ${runs:-?} runs, ${cov:-cov: ?}"
  else
    echo "FAIL $name: finding; log $log"
    grep -E 'ERROR|SUMMARY|Test unit written|runtime error' "$log" | head -n 5
    echo "     reproduce: $bin <the file named above>"
    return 1
  fi
}

status=0
running=0
pids=""
for name in $TARGETS; do
  if [ "$PARALLEL" -le 1 ]; then
    run_one "$name" || status=1
  else
    run_one "$name" &
    pids="$pids $!"
    running=$((running + 1))
    if [ "$running" -ge "$PARALLEL" ]; then
      for pid in $pids; do wait "$pid" || status=1; done
      pids=""
      running=0
    fi
  fi
done
for pid in $pids; do wait "$pid" || status=1; done
exit $status
