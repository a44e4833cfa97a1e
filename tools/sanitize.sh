#!/usr/bin/env bash
# Builds with a sanitizer into build/<mode>/ and runs tests there.
#   tools/sanitize.sh asan   the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer;
#                            the first report stops the test that made it (the preset leaves out
#                            the benchmarks and picture tools, which no test runs)
#   tools/sanitize.sh tsan   the job, engine and command-line tests under ThreadSanitizer, with
#                            tools/tsan.supp for reports inside Qt's own threads; any other report
#                            fails its test
# BUILD_JOBS sets the build's parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:?usage: tools/sanitize.sh asan|tsan}
jobs=${BUILD_JOBS:-$(nproc)}

# The meter, the job, engine and command-line tests, and the Options probe: the ones whose threads
# share data.
TSAN_TESTS=(test_meter test_meter_accuracy test_tool_process test_jobs test_batch_engine test_fault_table test_cli test_cli_args test_analysis_run
            test_normalization test_window_faults test_batch_window test_options_dialog)

[ -f "build/$mode/build.ninja" ] || cmake --preset "$mode" >/dev/null
export LOUDWISE_SOURCE_DIR=$PWD
case "$mode" in
  asan)
    cmake --build --preset asan -j "$jobs"
    # The quarantine is kept small so the memory bounds of the fault tests measure the program,
    # not freed memory that ASan holds back. A leak fails its test too.
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:quarantine_size_mb=32:malloc_context_size=20
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    ctest --preset asan -j "$jobs" --timeout 1200
    ;;
  tsan)
    cmake --build --preset tsan -j "$jobs" --target fake_tool "${TSAN_TESTS[@]}"
    # The tools are started with fork(); the child only calls exec, which is safe.
    # Accesses made inside libraries built without TSan (glibc, Qt) are not checked: TSan cannot see
    # their locks, so it would only report their own ordering as races.
    export TSAN_OPTIONS="halt_on_error=0 die_after_fork=0 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$PWD/tools/tsan.supp"
    regex="^($(IFS='|'; echo "${TSAN_TESTS[*]}"))\$"
    ctest --preset tsan -j "$jobs" --timeout 1200 -R "$regex"
    ;;
  *) echo "usage: tools/sanitize.sh asan|tsan" >&2; exit 2 ;;
esac
