#!/usr/bin/env bash
# bench/memory_bench.sh [--files N] [--jobs J] [--mode analyze|normalize]
# The command line's peak memory against the number of files it runs: N empty files (default
# 100,000, in folders of 1,000) analysed or normalised J at once (default 8) by the fake tool,
# with a results file, at N/100, N/10 and N files. Prints the peak resident memory of each run
# (GNU time's %M) and what each further file added between the two larger runs: a run whose memory
# does not grow with the files done adds only what holding one more input path costs. CLI=path
# measures another build of loudwise-cli (one that takes no folder gets the files as arguments, up
# to what the system's argument limit allows). Builds the optimised tree build-bench/.
# Not part of ./dev test.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/timing.sh  # build_bench_cli, enter_work_dir
FILES=100000 JOBS=8 MODE=normalize
while [ $# -gt 0 ]; do
  case "$1" in
    --files) FILES=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --mode) MODE=$2; shift 2 ;;
    *) echo "usage: $0 [--files N] [--jobs J] [--mode analyze|normalize]" >&2; exit 2 ;;
  esac
done
[ -x /usr/bin/time ] || { echo "$0: needs GNU time (apt-get install time)" >&2; exit 2; }

OTHER_CLI=${CLI:-}
build_bench_cli
[ -n "$OTHER_CLI" ] && CLI=$OTHER_CLI
cmake --build build-bench --target fake_tool >/dev/null
FAKE=$PWD/build-bench/tests/fake_tool
enter_work_dir
mkdir tools && cp "$FAKE" tools/ffmpeg
# Each tool run writes about as much as ffmpeg does (9 KB of lines), then the measurement ends at once
# and a normalisation writes its file.
export FAKE_TOOL_SCRIPT="flood 100 ffmpeg writes lines like this one, its banner, the streams, the filters and the progress;meter -20.0 -1.0 3.0;write_last_arg x"

make_files() {  # make_files N FOLDER
  local n=$1 dir=$2 d
  for d in $(seq 0 $(( (n - 1) / 1000 ))); do
    mkdir -p "$dir/d$d"
    local first=$(( d * 1000 )) last=$(( d * 1000 + 999 ))
    [ $last -ge "$n" ] && last=$(( n - 1 ))
    (cd "$dir/d$d" && seq -f 'f%06g.wav' "$first" "$last" | xargs touch)
  done
}

echo "machine: $(nproc) cores; $MODE, --jobs $JOBS, the fake tool"
printf '%10s %14s %10s\n' files "peak RSS (MB)" seconds
declare -A RSS
for n in $(( FILES / 100 )) $(( FILES / 10 )) "$FILES"; do
  rm -rf in results.jsonl && make_files "$n" in
  if [ -z "$OTHER_CLI" ]; then
    /usr/bin/time -o time.txt -f '%M %e' "$CLI" "$MODE" in --recursive --jobs "$JOBS" --tool-folder tools --no-log \
      --results results.jsonl --json >out.jsonl 2>err.txt || { echo "run of $n files failed:"; tail -5 err.txt; exit 1; }
    [ "$(wc -l <results.jsonl)" -eq "$n" ] || { echo "run of $n files recorded $(wc -l <results.jsonl) files"; exit 1; }
  else
    find in -name '*.wav' | sort | xargs -x sh -c '/usr/bin/time -o time.txt -f "%M %e" "$0" "$@" >out.jsonl 2>err.txt' \
      "$CLI" "$MODE" --jobs "$JOBS" --tool-folder tools --json || { echo "run of $n files failed"; exit 1; }
  fi
  [ "$(wc -l <out.jsonl)" -eq "$n" ] || { echo "run of $n files printed $(wc -l <out.jsonl) files"; exit 1; }
  read -r kb secs <time.txt
  RSS[$n]=$kb
  printf '%10d %14.1f %10.1f\n' "$n" "$(echo "$kb / 1024" | bc -l)" "$secs"
done
small=$(( FILES / 10 ))
printf 'added per file from %d to %d files: %.0f bytes (peak at %d files: %.1f MB)\n' "$small" "$FILES" \
  "$(echo "(${RSS[$FILES]} - ${RSS[$small]}) * 1024 / ($FILES - $small)" | bc -l)" "$FILES" "$(echo "${RSS[$FILES]} / 1024" | bc -l)"
