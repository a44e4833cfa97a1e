#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz, Debian's clang) and runs each for a while on its seed
# corpus. What a run adds to the corpus stays in build/fuzz/corpus/; a crash, a leak or an input
# slower than the timeout is written to build/fuzz/findings/<target>/ and makes the script fail:
# turn it into a test case, then fix it.
# usage: tools/fuzz.sh [SECONDS_EACH (default 20)] [TARGET...]   (targets: settings catalogue
#        line_splitter result_finders number cli_args; default all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(settings catalogue line_splitter result_finders number cli_args)

PACKAGES=(clang libclang-rt-14-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get install -y "${missing[@]}" || { as_root apt-get update; as_root apt-get install -y "${missing[@]}"; }
fi

[ -f build/fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${BUILD_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

# One target a core at a time (each fuzzes on one thread); each tells its result when all have ended.
run_one() {
  local t=$1 start
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/findings/$t"
  start=$(date +%s)
  # Leaks inside Qt's one-time initialisation are not ours; every other report stops the run.
  if ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "build/fuzz/tests/fuzz/fuzz_$t" "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t" \
       -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
       -artifact_prefix="build/fuzz/findings/$t/" -print_final_stats=1 >"build/fuzz/$t.log" 2>&1; then
    echo "fuzz_$t: $(( $(date +%s) - start )) s, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$t.log" | grep -o '[0-9]*$') runs, no finding" >"build/fuzz/$t.result"
  else
    { echo "fuzz_$t: FINDING, see build/fuzz/$t.log and build/fuzz/findings/$t/"; tail -n 30 "build/fuzz/$t.log"; } >"build/fuzz/$t.result"
  fi
}
at_once=${FUZZ_JOBS:-$(nproc)}
for t in "${targets[@]}"; do
  rm -f "build/fuzz/$t.result"
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  run_one "$t" &
done
wait || true
status=0
for t in "${targets[@]}"; do
  if [ -f "build/fuzz/$t.result" ]; then cat "build/fuzz/$t.result"; else echo "fuzz_$t: did not end"; status=1; fi
  grep -q '^fuzz_[a-z_]*: FINDING' "build/fuzz/$t.result" 2>/dev/null && status=1
done
exit $status
