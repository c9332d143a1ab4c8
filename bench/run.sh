#!/bin/sh
# Builds razized and its literal yardstick, then runs the benchmarks and rewrites docs/performance.md.
#
#   sh bench/run.sh [options of bench/run.py]
#
# BUILD (default build) and BENCH_LITERAL_BUILD (default build-literal) name the build
# directories; both are configured RelWithDebInfo when they do not exist yet.
set -eu
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
LITERAL=${BENCH_LITERAL_BUILD:-build-literal}
JOBS=${JOBS:-$(nproc)}

sh scripts/deps.sh
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target razized bench_echo_peer
if [ ! -f "$LITERAL/CMakeCache.txt" ]; then
  cmake -S . -B "$LITERAL" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAZIZED_LITERAL_HOST=ON \
    -DRAZIZED_TESTS=OFF >/dev/null
fi
cmake --build "$LITERAL" -j "$JOBS" --target razized

python3 bench/run.py --real "$BUILD/razized" --literal "$LITERAL/razized" \
  --peer "$BUILD/bench/bench_echo_peer" --out docs/performance.md "$@"
