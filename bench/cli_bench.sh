#!/usr/bin/env bash
# bench/cli_bench.sh [--runs N] [--files N] [--minutes M]
# The job engine through loudwise-cli, timed as whole processes (wall clock, paired runs, median):
#   (a) N one-minute files (default 8) normalised to WAV with --jobs N against --jobs 1: the speed-up;
#   (b) normalisation and analysis of one M-minute file (default 10) against the bare ffmpeg command
#       the engine runs: the engine's own overhead per job, as a ratio.
# (b)'s bare commands are the ones the engine runs by default; change them with the engine's.
# Builds the optimised tree build-bench/ first. Needs ffmpeg on PATH. Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=5 FILES=8 MINUTES=10
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --files) FILES=$2; shift 2 ;;
    --minutes) MINUTES=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--files N] [--minutes M]" >&2; exit 2 ;;
  esac
done

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-bench --target loudwise-cli >/dev/null
CLI=$PWD/build-bench/src/cli/loudwise-cli
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r lang "$WORK/"
cd "$WORK"

echo "machine: $(nproc) cores; runs: $RUNS (median of paired runs)"
for i in $(seq 1 "$FILES"); do
  ffmpeg -v error -f lavfi -i "anoisesrc=d=60:c=pink:a=0.1:seed=$i" -ac 2 -ar 48000 "in$i.wav"
done
ffmpeg -v error -f lavfi -i "anoisesrc=d=$((MINUTES * 60)):c=pink:a=0.1:seed=99" -ac 2 -ar 48000 long.wav

# "WALL CPU" seconds of one run; CPU is user + system of the command and every child it waited for,
# which a busy machine disturbs less than the wall clock.
seconds() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null 2>&1 || echo "failed: $*" >&2; } 2>&1 )
  set -- $t
  echo "$1 $(echo "$2 + $3" | bc -l)"
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# pair NAME "COMMAND A" "COMMAND B": runs A and B in turn RUNS times (after one warm-up each) and
# prints the median of each and of the ratio A/B, pair by pair.
pair() {
  local name=$1 a=$2 b=$3 ta tb
  local -a as=() bs=() rs=() cs=()
  eval "$a" >/dev/null 2>&1; eval "$b" >/dev/null 2>&1
  for _ in $(seq 1 "$RUNS"); do
    read -r wa ca <<<"$(seconds bash -c "$a")"
    read -r wb cb <<<"$(seconds bash -c "$b")"
    as+=("$wa"); bs+=("$wb"); rs+=("$(echo "$wa / $wb" | bc -l)"); cs+=("$(echo "$ca / $cb" | bc -l)")
  done
  printf '%-46s wall A %6.2f s  B %6.2f s  A/B %6.3f (min %.3f, max %.3f)  cpu A/B %6.3f\n' "$name" \
    "$(printf '%s\n' "${as[@]}" | median)" "$(printf '%s\n' "${bs[@]}" | median)" \
    "$(printf '%s\n' "${rs[@]}" | median)" "$(printf '%s\n' "${rs[@]}" | sort -g | head -1)" \
    "$(printf '%s\n' "${rs[@]}" | sort -g | tail -1)" "$(printf '%s\n' "${cs[@]}" | median)"
}

INS=$(for i in $(seq 1 "$FILES"); do printf 'in%s.wav ' "$i"; done)
pair "(a) $FILES files: --jobs 1 (A) / --jobs $FILES (B)" \
  "$CLI normalize $INS --overwrite --json" "$CLI normalize $INS --overwrite --jobs $FILES --json"
pair "(b) normalise ${MINUTES} min: engine (A) / bare ffmpeg (B)" \
  "$CLI normalize long.wav --overwrite --json" \
  "ffmpeg -nostdin -y -i long.wav -map 0:a:0 -af loudnorm=I=-14:TP=-1 -ar 48000 -ac 2 -c:a pcm_f32le bare.wav"
pair "(b) analyse ${MINUTES} min: engine (A) / bare ffmpeg (B)" \
  "$CLI analyze long.wav --json" \
  "ffmpeg -nostdin -i long.wav -map 0:a:0 -af ebur128=peak=true:framelog=verbose -f null -"
echo "(a): the speed-up is A/B; (b): the engine's overhead is A/B - 1"
