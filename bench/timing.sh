# Helpers for the benchmark scripts (sourced from the repository root; RUNS is the caller's number
# of paired runs). They need bc.

# Builds loudwise-cli in the optimised tree build-bench/ and sets CLI to it.
build_bench_cli() {
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-bench --target loudwise-cli >/dev/null
  CLI=$PWD/build-bench/src/cli/loudwise-cli
}

# Moves into a new scratch folder holding a copy of lang/, removed when the script ends.
enter_work_dir() {
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
  cp -r lang "$WORK/"
  cd "$WORK"
}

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
