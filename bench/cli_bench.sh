#!/usr/bin/env bash
# bench/cli_bench.sh [--runs N] [--files N] [--minutes M]
# The job engine through loudwise-cli, timed as whole processes (wall clock, paired runs, median):
#   (a) N one-minute files (default 8) normalised to WAV with --jobs N against --jobs 1: the speed-up;
#   (b) normalisation and analysis of one M-minute file (default 10) against the bare ffmpeg command
#       the engine runs: the engine's own overhead per job, as a ratio.
# (b)'s bare commands are the ones the engine runs by default (a normalisation measures its input,
# then normalises); change them with the engine's.
# Builds the optimised tree build-bench/ first. Needs ffmpeg on PATH. Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/timing.sh  # build_bench_cli, enter_work_dir, seconds, median, pair
RUNS=5 FILES=8 MINUTES=10
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --files) FILES=$2; shift 2 ;;
    --minutes) MINUTES=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--files N] [--minutes M]" >&2; exit 2 ;;
  esac
done

build_bench_cli
enter_work_dir

echo "machine: $(nproc) cores; runs: $RUNS (median of paired runs)"
for i in $(seq 1 "$FILES"); do
  ffmpeg -v error -f lavfi -i "anoisesrc=d=60:c=pink:a=0.1:seed=$i" -ac 2 -ar 48000 "in$i.wav"
done
ffmpeg -v error -f lavfi -i "anoisesrc=d=$((MINUTES * 60)):c=pink:a=0.1:seed=99" -ac 2 -ar 48000 long.wav


INS=$(for i in $(seq 1 "$FILES"); do printf 'in%s.wav ' "$i"; done)
pair "(a) $FILES files: --jobs 1 (A) / --jobs $FILES (B)" \
  "$CLI normalize $INS --overwrite --json" "$CLI normalize $INS --overwrite --jobs $FILES --json"
pair "(b) normalise ${MINUTES} min: engine (A) / bare ffmpeg (B)" \
  "$CLI normalize long.wav --overwrite --json" \
  "ffmpeg -nostdin -i long.wav -map 0:a:0 -af aformat=sample_rates=48000:channel_layouts=stereo,ebur128=peak=true:framelog=verbose -f null - && ffmpeg -nostdin -y -i long.wav -map 0:a:0 -af loudnorm=I=-14:TP=-1 -ar 48000 -ac 2 -c:a pcm_f32le bare.wav"
pair "(b) analyse ${MINUTES} min: engine (A) / bare ffmpeg (B)" \
  "$CLI analyze long.wav --json" \
  "ffmpeg -nostdin -i long.wav -map 0:a:0 -af ebur128=peak=true:framelog=verbose -f null -"
echo "(a): the speed-up is A/B; (b): the engine's overhead is A/B - 1"
