#!/usr/bin/env bash
# Time to idle and peak memory of each fault, measured through the real window with the fake tool,
# for two revisions side by side (default: the program before the fault mends, and HEAD).
#   bench/faults/fault_bench.sh [BEFORE_REV [AFTER_REV]]
# Each revision is exported (git archive) into build-faultbench/<rev>/ and built with
# bench/faults/fault_driver.cpp; each fault runs in a process of its own, which a watchdog ends at
# 3 GB or 30 s. After each run the script looks for what was left: processes of the run, the
# temporary file, a changed old output. LOG_MB (default 1024) sets the size of the log to trim;
# BUILD_JOBS the build's parallelism; FAULTS="braces log_trim" runs some faults only. Linux only
# (it reads /proc).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
first_mend=$(git log --format=%H --grep='^Tool children head a process tree' | tail -n 1)
before=${1:-${first_mend:+$first_mend^}}
after=${2:-HEAD}
jobs=${BUILD_JOBS:-$(nproc)}
log_mb=${LOG_MB:-1024}
out=build-faultbench
mkdir -p "$out"

# The fake tool of this tree (it knows every fault), built once.
g++ -std=c++20 -O2 -o "$out/fake_tool" tests/tools/fake_tool.cpp

build_driver() {
  # One build per revision and version of the driver.
  local rev=$1 dir
  dir=$out/$(git rev-parse --short "$1")-$(md5sum bench/faults/fault_driver.cpp bench/faults/CMakeLists.txt | md5sum | cut -c1-8)
  if [ ! -x "$dir/build/fault_driver" ]; then
    rm -rf "$dir" && mkdir -p "$dir/src"
    git archive "$rev" | tar -x -C "$dir/src"
    cmake -S bench/faults -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLOUDWISE_TREE="$root/$dir/src" >/dev/null
    cmake --build "$dir/build" -j "$jobs" --target fault_driver >/dev/null
  fi
  echo "$dir/build/fault_driver"
}

# What a run left behind, as words.
leftovers() {
  local work=$1 words=()
  local pids; pids=$(pgrep -f -- "$work" || true)
  if [ -n "$pids" ]; then words+=("processes_left:$(echo "$pids" | wc -w)"); kill -9 $pids 2>/dev/null || true; fi
  [ -e "$work/song-Normalized.temp.wav" ] && words+=("temporary_file_left")
  [ "$(cat "$work/song-Normalized.wav" 2>/dev/null)" = "old output" ] || words+=("old_output_changed")
  echo "${words[*]:-clean}"
}

run_fault() {
  local driver=$1 fault=$2 work; work=$(mktemp -d /tmp/lw-faultbench.XXXXXX)
  mkdir -p "$work/tools" && cp "$out/fake_tool" "$work/tools/ffmpeg"
  if [ "$fault" = log_trim ]; then
    yes 'a log line of the size mode, long enough to make a big file quickly ..............................' |
      head -c "$((log_mb * 1024 * 1024))" > "$work/analysis.log"
  fi
  local line
  if [ "$fault" = signal ]; then
    QT_QPA_PLATFORM=offscreen "$driver" signal "$work" "$work/tools" >/dev/null 2>&1 &
    local driver_pid=$!
    for _ in $(seq 500); do [ -s "$work/tool.pid" ] && [ -e "$work/song-Normalized.temp.wav" ] && break; sleep 0.01; done
    local tool; tool=$(cat "$work/tool.pid")
    local t0; t0=$(date +%s%N)
    kill -TERM "$driver_pid"
    local gone=">10000"
    for _ in $(seq 1000); do
      if [ ! -e "/proc/$tool" ] || grep -q '^State:.*Z' "/proc/$tool/status" 2>/dev/null; then
        gone=$(( ($(date +%s%N) - t0) / 1000000 )); break
      fi
      sleep 0.01
    done
    wait "$driver_pid" 2>/dev/null || true
    line="fault=signal idle_ms=$gone peak_mb=- note=tool_gone_after_SIGTERM"
  else
    line=$(QT_QPA_PLATFORM=offscreen timeout 60 "$driver" "$fault" "$work" "$work/tools" 2>/dev/null | tail -n 1 || true)
    [ -n "$line" ] || line="fault=$fault idle_ms=? peak_mb=? note=driver_died"
  fi
  echo "$line left=$(leftovers "$work")"
  rm -rf "$work"
}

faults=(${FAULTS:-grandchild_cancel grandchild_leave endless_cancel huge_line signal log_trim braces probe_flood probe_hang cancel_at_once})
echo "building the driver for $before and $after ..."
driver_before=$(build_driver "$before")
driver_after=$(build_driver "$after")
printf '%-18s | %-44s | %s\n' fault "before ($(git rev-parse --short "$before"))" "after ($(git rev-parse --short "$after"))"
for f in "${faults[@]}"; do
  b=$(run_fault "$driver_before" "$f")
  a=$(run_fault "$driver_after" "$f")
  fmt() { sed -E 's/fault=[^ ]+ //; s/idle_ms=/idle /; s/peak_mb=/ms, peak /; s/ note=/ MB, /; s/ left=/, /'; }
  printf '%-18s | %-44s | %s\n' "$f" "$(echo "$b" | fmt)" "$(echo "$a" | fmt)"
done
