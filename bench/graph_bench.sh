#!/usr/bin/env bash
# bench/graph_bench.sh [--hours H] [--width W] [--height H] [--runs N] [--png FILE]
# Builds the optimised tree build-bench/ (only what the benchmark needs) and prints the loudness
# graph's repaint time for a three-hour file, offscreen, at 1x and at 2x. Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench --target loudwise_graph_bench -j 8
QT_QPA_PLATFORM=offscreen build-bench/bench/loudwise_graph_bench "$@"
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 build-bench/bench/loudwise_graph_bench "$@"
