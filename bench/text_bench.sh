#!/usr/bin/env bash
# bench/text_bench.sh [--runs N] [--factor K]
# Builds the optimised tree build-bench/ (only what the benchmark needs) and times the readers of a
# tool's output (line splitter, result search, the pipe's description) on two sizes, n and K times n: a
# linear reader shows a ratio near K, a quadratic one near K * K. Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench --target loudwise_text_bench -j 8 >/dev/null
exec build-bench/bench/loudwise_text_bench "$@"
