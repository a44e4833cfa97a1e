#!/usr/bin/env bash
# bench/meter_bench.sh [--runs N] [--minutes M]
# What a measurement costs against decoding alone, on two generated M-minute files (default 10):
# a 48 kHz stereo WAV (pink noise with a slow swell) and a 192 kbit/s MP3 of it. Paired runs,
# median, wall clock and CPU (user + system of every process) as ratios measured in one run:
#   (a) the analysis (loudwise-cli analyze, which runs ffmpeg into the pipe and the meter on it)
#       against the decode floor (ffmpeg -v error -i F -f null -); the goal is 1.5 for both;
#   (b) the pipe alone (ffmpeg decoding into the pipe as the analysis has it, the audio thrown away)
#       against the same floor: what the 32-bit float PCM and its pipe cost before any metering;
#   (c) the analysis against the pipe alone: what the meter and its reading add.
# The meter's filter path (AVX2 or SSE2) follows the processor; the line "cpu flags" tells which.
# Builds the optimised tree build-bench/ first. Needs ffmpeg on PATH. Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/timing.sh  # build_bench_cli, enter_work_dir, seconds, median, pair
RUNS=5 MINUTES=10
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --minutes) MINUTES=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--minutes M]" >&2; exit 2 ;;
  esac
done

build_bench_cli
enter_work_dir

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $(ffmpeg -version | head -1); runs: $RUNS (median of paired runs)"
echo "cpu flags: $(grep -o -w -m1 -e avx2 -e fma /proc/cpuinfo | sort -u | tr '\n' ' ')"
ffmpeg -v error -f lavfi -i "anoisesrc=d=$((MINUTES * 60)):c=pink:a=0.1:seed=7,volume='0.5+0.5*sin(t/7)':eval=frame" \
  -ac 2 -ar 48000 long.wav
ffmpeg -v error -i long.wav -c:a libmp3lame -b:a 192k long.mp3

FLOOR='ffmpeg -v error -nostdin -i FILE -f null -'
PIPE='ffmpeg -v error -nostdin -i FILE -map 0:a:0 -f f32le pipe:1 | cat >/dev/null'
for f in long.wav long.mp3; do
  pair "(a) analyse ${MINUTES} min $f (A) / decode (B)" "$CLI analyze $f --json" "${FLOOR//FILE/$f}"
  pair "(b) the pipe alone, $f (A) / decode (B)" "${PIPE//FILE/$f}" "${FLOOR//FILE/$f}"
  pair "(c) analyse $f (A) / the pipe alone (B)" "$CLI analyze $f --json" "${PIPE//FILE/$f}"
done
"$CLI" analyze long.wav long.mp3 --json
echo "(a) is the goal (at most 1.5 in wall and cpu); (b) what the pipe costs; (c) what the meter adds to it"
