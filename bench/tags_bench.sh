#!/usr/bin/env bash
# bench/tags_bench.sh [--minutes M] [--runs N]
# What writing the loudness tags costs against the measurement before it, per format (MP3, FLAC,
# Ogg Vorbis, Opus, M4A, WAV; one generated M-minute file each, default 5): the median time of the
# engine's analysis job and of a forced tagging (copy, tags, read-back, replace), and their ratio.
# Builds the optimised tree build-bench/ first (only what the benchmark needs). Needs ffmpeg on PATH.
# Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench --target loudwise_tags_bench -j 8
exec build-bench/bench/loudwise_tags_bench "$@"
