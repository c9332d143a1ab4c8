#!/bin/sh
# Extra CI: the whole test suite under ASan and UBSan, then every fuzzer for a short bounded run;
# both builds treat warnings as errors.
#
#   sh scripts/ci-extra.sh
#
# CI_SANITIZE_BUILD (default build-asan) and FUZZ_BUILD (default build-fuzz) name the build
# directories; CI_FUZZ_SECONDS (default 30) bounds each fuzzer. Fails on any test failure,
# sanitizer report or fuzzer finding.
set -eu
cd "$(dirname "$0")/.."

SAN_BUILD=${CI_SANITIZE_BUILD:-build-asan}
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${CI_FUZZ_SECONDS:-30}

sh scripts/deps.sh fuzz

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer ($SAN_BUILD)"
# Any sanitizer report fails the test that made it. The tests' waits for the real program are
# stretched fourfold (RAZIZED_TEST_TIME_SCALE): a sanitized program on two cores may take that
# much longer to reach a screen; a wait on a state that comes returns as soon as it comes.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export RAZIZED_TEST_TIME_SCALE=${RAZIZED_TEST_TIME_SCALE:-4}
cmake -S . -B "$SAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DRAZIZED_SANITIZE=ON -DRAZIZED_WERROR=ON \
  >/dev/null
cmake --build "$SAN_BUILD" -j "$JOBS"
ctest --test-dir "$SAN_BUILD" --output-on-failure -j "$JOBS" --timeout 300

echo "== fuzzers, ${FUZZ_SECONDS}s each"
FUZZ_PARALLEL=${FUZZ_PARALLEL:-$(( JOBS > 1 ? JOBS / 2 : 1 ))} FUZZ_JOBS=$JOBS \
  FUZZ_CMAKE_FLAGS=-DRAZIZED_WERROR=ON sh fuzz/run.sh "$FUZZ_SECONDS"
echo "== extra CI passed"
