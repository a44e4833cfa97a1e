#!/usr/bin/env bash
# Builds the job and cancel tests with ThreadSanitizer and runs them; prints the number of reports.
# usage: tools/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/tsan/build.ninja ] || cmake --preset tsan >/dev/null
cmake --build --preset tsan --target fake_tool test_normalization test_analysis_run
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LOUDWISE_SOURCE_DIR=$PWD
export LOUDWISE_FAKE_TOOL=$PWD/build/tsan/tests/fake_tool
# The tools are started with fork(); the child only calls exec, which is safe.
export TSAN_OPTIONS="halt_on_error=0 die_after_fork=0"
status=0
for t in normalization/test_normalization analysis/test_analysis_run; do
  log=build/tsan/$(basename "$t").log
  "build/tsan/tests/$t" >"$log" 2>&1 || status=$?
  echo "$t: exit $status, $(grep -c 'WARNING: ThreadSanitizer' "$log" || true) ThreadSanitizer reports ($log)"
  grep -E '^Totals' "$log" || true
done
exit $status
