#!/usr/bin/env bash
# bench/batch_bench.sh [--only ab] [--rows N] [--jobs N] [--files N] [--seconds S]
# Builds the optimised tree build-bench/ (only what the benchmark needs) and runs the batch
# benchmark offscreen: (a) the GUI thread's longest stall with 1,000 rows and 8 files at once,
# (b) the throughput of 16 one-minute files with 8 at once against 1 at once. Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench --target loudwise_batch_bench fake_tool -j 8
QT_QPA_PLATFORM=offscreen exec build-bench/bench/loudwise_batch_bench "$@"
