#!/usr/bin/env bash
# tools/bench.sh [--only abc] [--runs N] [--minutes M] [--lines N]
# Configures and builds the optimised tree build-bench/ (RelWithDebInfo; only what the benchmark
# needs, so unfinished work elsewhere in the tree does not stop it) and runs the benchmark
# offscreen. It is not registered with CTest, so ./dev test never runs it.
#   (a) analysis of a generated 10-minute WAV: worker against bare ffmpeg, best of 3, ratio
#   (b) the same for normalisation to WAV
#   (c) 100,000 lines flooded into the panel: lines per second and the longest GUI-thread stall
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench --target loudwise_bench fake_tool
QT_QPA_PLATFORM=offscreen exec build-bench/bench/loudwise_bench "$@"
