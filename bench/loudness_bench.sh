#!/usr/bin/env bash
# bench/loudness_bench.sh [--runs N] [--minutes M] [--only abcd]
# What the loudness meter and the normalisation choices cost, on one generated M-minute file
# (default 10; stereo pink noise at 48 kHz, which a linear gain can take to -14 LUFS under -1 dBTP),
# wall clock, paired runs, median:
#   (a) the analysis: the earlier measuring command (loudnorm's analysis) against the analysis the
#       engine runs now (loudwise-cli analyze: ffmpeg into the pipe and the program's own meter): the
#       speed-up is A/B (bench/meter_bench.sh holds it against decoding alone);
#   (b) a normalisation as the engine runs it by default against the bare one-pass loudnorm command:
#       what the engine adds (its probe of the input's first seconds, and the meter of the input
#       and of what loudnorm wrote, fed from the same ffmpeg run through the pipe);
#   (c) two passes (--two-pass: measurement, then one linear gain) against the default;
#   (d) measuring the written file once more from the disk (--verify) against the default.
# --only LETTERS runs those comparisons only (--only b: the default's cost).
# Builds the optimised tree build-bench/ first. Needs ffmpeg on PATH. Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/timing.sh  # build_bench_cli, enter_work_dir, seconds, median, pair
RUNS=3 MINUTES=10 ONLY=abcd
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --minutes) MINUTES=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--minutes M] [--only abcd]" >&2; exit 2 ;;
  esac
done

build_bench_cli
enter_work_dir

echo "machine: $(nproc) cores; $(ffmpeg -version | head -1); runs: $RUNS (median of paired runs)"
ffmpeg -v error -f lavfi -i "anoisesrc=d=$((MINUTES * 60)):c=pink:a=0.1:seed=7" -ac 2 -ar 48000 long.wav

wanted() { [[ $ONLY == *$1* ]]; }
wanted a && pair "(a) analyse ${MINUTES} min: loudnorm (A) / meter (B)" \
  "ffmpeg -nostdin -i long.wav -af loudnorm=print_format=json -f null -" "$CLI analyze long.wav --json"
wanted b && pair "(b) normalise ${MINUTES} min: default (A) / bare loudnorm (B)" \
  "$CLI normalize long.wav --overwrite --json" \
  "ffmpeg -nostdin -y -i long.wav -af loudnorm=I=-14:TP=-1 -ar 48000 -ac 2 -c:a pcm_f32le bare.wav"
wanted c && pair "(c) normalise ${MINUTES} min: --two-pass (A) / default (B)" \
  "$CLI normalize long.wav --overwrite --two-pass --json" "$CLI normalize long.wav --overwrite --json"
wanted d && pair "(d) normalise ${MINUTES} min: --verify (A) / default (B)" \
  "$CLI normalize long.wav --overwrite --verify --json" "$CLI normalize long.wav --overwrite --json"
wanted c && "$CLI" normalize long.wav --overwrite --two-pass --verify --json
echo "(a): the meter's speed-up is A/B; (b), (c), (d): the cost is A/B - 1 of the compared run"
