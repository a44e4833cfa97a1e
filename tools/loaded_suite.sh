#!/usr/bin/env bash
# tools/loaded_suite.sh [RUNS] [COMMAND...]
# Runs the suite (default: CI=true ./dev test) RUNS times (default 3) pinned to two cores while
# stress-ng keeps the same two cores busy, as on a small machine with other work on it, and prints
# each run's time and result. The correctness suite must pass every run: no test may depend on how
# fast the machine is. CORES picks the two cores (default 0,1). A run's time includes whatever it
# builds first (nothing when the build is current).
#   tools/loaded_suite.sh 3
#   tools/loaded_suite.sh 1 tools/sanitize.sh asan
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}; shift || true
[ $# -gt 0 ] || set -- ./dev test
cores=${CORES:-0,1}
export CI=true

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
command -v stress-ng >/dev/null ||
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y stress-ng >/dev/null

stress-ng --cpu 2 --taskset "$cores" --timeout 0 --quiet &
stress=$!
trap 'kill $stress 2>/dev/null; wait $stress 2>/dev/null' EXIT

failed=0
for i in $(seq 1 "$runs"); do
  log=$(mktemp "${TMPDIR:-/tmp}/loaded-suite.XXXXXX.log")
  start=$(date +%s)
  taskset -c "$cores" "$@" >"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  summary=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
  printf 'run %d: %4d s  exit %d  %s  (%s)\n' "$i" "$took" "$rc" "${summary:-no summary}" "$log"
  [ "$rc" -eq 0 ] || { failed=1; grep -E '\*\*\*(Failed|Timeout)|FAIL!' "$log" | head -20; }
done
exit "$failed"
