#!/usr/bin/env bash
# tools/scale_check.sh [parallel] [slurm]   (default: both)
# Runs loudwise-cli the ways docs/scale.md describes, for real on this machine, and checks what they
# leave. Both work on FILES short generated tones (default 400, 2 s each, at levels from -21 to -31
# LUFS, in nested folders) in a shared folder, normalised to -14 LUFS below outputs/:
#   parallel  GNU parallel over ssh (--sshloginfile, --joblog) to a throwaway sshd on 127.0.0.1:PORT,
#             4 shards at once; one shard's loudwise-cli is killed with SIGKILL in the middle of its
#             work, then `parallel --resume-failed` runs that shard again, which resumes from its
#             results file;
#   slurm     a single-host Slurm (Debian's slurm-wlm and munge) started here with all its state
#             under BASE, running docs/scale/loudwise-array.sbatch as an array of 4 tasks (IDs 1, 3,
#             5 and 7: the recipe counts its shards from the array's first ID, by its step).
# Each check: the union of the shards' results files holds every input exactly once (a success, or
# skipped as written already when a kill fell between writing a file and recording it);
# every output reads -14 LUFS within 0.2 LU (measured by loudwise-cli analyze); no temporary file is
# left but what the killed run was writing. Prints the time of each step.
# Installs what is missing (parallel, openssh-server, slurm-wlm, munge, bc) with apt-get; runs as
# root; stops every daemon it started, by its process id. Not part of .ci/run (a few minutes, root,
# daemons). BASE (/tmp/loudwise-scale), FILES, JOBS (files at once per shard, 2), PORT (2222),
# CTLD_PORT (16817), SLURMD_PORT (16818), CLI (default: build/dev's, built when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BASE=${BASE:-/tmp/loudwise-scale}
FILES=${FILES:-400} JOBS=${JOBS:-2} PORT=${PORT:-2222}
CTLD_PORT=${CTLD_PORT:-16817} SLURMD_PORT=${SLURMD_PORT:-16818}
STEPS=${*:-parallel slurm}
SHARDS=4
[ "$(id -u)" -eq 0 ] || { echo "$0: run as root (it starts sshd and the Slurm daemons)" >&2; exit 2; }

now() { date +%s.%N; }
took() { printf '%.1f' "$(echo "$(now) - $1" | bc -l)"; }
TIMES=()
timed() { TIMES+=("$(printf '%-34s %6s s' "$1" "$2")"); echo "--- $1: $2 s"; }

# Daemons started here, stopped in reverse order by their process id.
PIDS=()
MADE_RUN_SSHD=0
stop_all() {
  local i p
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    p=${PIDS[i]}
    kill -0 "$p" 2>/dev/null || continue
    kill -TERM "$p"
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$p" 2>/dev/null && kill -KILL "$p"
  done
  PIDS=()
  if [ "$MADE_RUN_SSHD" = 1 ]; then rmdir /run/sshd 2>/dev/null || true; MADE_RUN_SSHD=0; fi
}
trap stop_all EXIT

t=$(now)
need=()
command -v bc >/dev/null || need+=(bc)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
case " $STEPS " in *" parallel "*)
  command -v parallel >/dev/null || need+=(parallel)
  [ -x /usr/sbin/sshd ] || need+=(openssh-server)
  command -v ssh >/dev/null || need+=(openssh-client) ;;
esac
case " $STEPS " in *" slurm "*)
  for c in slurmctld slurmd munged; do command -v $c >/dev/null || { need+=(slurm-wlm munge); break; }; done ;;
esac
if [ ${#need[@]} -gt 0 ]; then
  echo "installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${need[@]}" >/dev/null ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${need[@]}" >/dev/null; }
fi
timed "install what is missing" "$(took "$t")"

if [ -z "${CLI:-}" ]; then
  [ -f build/dev/build.ninja ] || cmake --preset dev >/dev/null
  cmake --build build/dev --target loudwise-cli >/dev/null
  CLI=$ROOT/build/dev/src/cli/loudwise-cli
fi

# A shared folder with the inputs and the program's texts (a portable copy: settings and logs here).
# make_work NAME: sets W.
make_work() {
  W=$BASE/$1
  rm -rf "$W"
  mkdir -p "$W/in"
  cp -r "$ROOT/lang" "$W/"
  local t i
  t=$(now)
  for i in $(seq 0 $((FILES - 1))); do
    # nested folders, and levels from -21 to -31 LUFS
    echo "$W/in/$((i % 3))/$((i % 7))/tone$i.wav $(( (i * 37) % 11 )) $(( 200 + (i * 53) % 2000 ))"
  done | xargs -P 8 -L 1 sh -c 'mkdir -p "$(dirname "$0")" && ffmpeg -nostdin -v error -f lavfi \
      -i "sine=frequency=$2:duration=2,volume=-$1dB" -ac 2 -ar 48000 "$0"'
  timed "$1: $FILES inputs made" "$(took "$t")"
}

# check NAME: the union of the results, the levels, the leftovers.
check() {
  local name=$1 t bad
  t=$(now)
  cd "$W"
  cat results/*.jsonl | grep -o '"file":"[^"]*","[^}]*"status":"[A-Za-z]*"' |
    sed 's/"file":"\([^"]*\)".*"status":"\([A-Za-z]*\)"$/\2 \1/' | sort >union.txt
  # Every input once: a success, or skipped as written already (a run killed between writing a
  # file and recording it); nothing failed, nothing twice.
  local records files errors
  records=$(wc -l <union.txt)
  files=$(awk '{print $2}' union.txt | sort -u | wc -l)
  errors=$(grep -vc '^Success \|^Skipped ' union.txt || true)
  echo "[$name] results: $records records ($(grep -c '^Success ' union.txt || true) successes) of $files files, $errors neither success nor skip"
  [ "$files" -eq "$FILES" ] && [ "$records" -eq "$FILES" ] && [ "$errors" -eq 0 ] ||
    { echo "[$name] FAILED: the results do not hold every file exactly once"; cd "$ROOT"; return 1; }
  local outputs
  outputs=$(find outputs -name '*-Normalized.wav' | wc -l)
  # By name: a folder scan never takes this program's outputs.
  find outputs -name '*-Normalized.wav' | "$CLI" analyze --files-from - --jobs 8 --json --no-log >levels.jsonl
  bad=$(grep -o '"integrated_lufs":[-0-9.e]*' levels.jsonl | cut -d: -f2 |
    awk '{ d = $1 + 14; if (d < 0) d = -d; if (d > 0.2) n++ } END { print n + 0 }')
  echo "[$name] outputs: $outputs, $(wc -l <levels.jsonl) measured, $bad more than 0.2 LU off -14 LUFS"
  [ "$outputs" -eq "$FILES" ] && [ "$bad" -eq 0 ] && [ "$(wc -l <levels.jsonl)" -eq "$FILES" ] ||
    { echo "[$name] FAILED: outputs missing or off target"; cd "$ROOT"; return 1; }
  local leftovers
  leftovers=$(find . -name '*.temp.wav' | wc -l)
  echo "[$name] temporary files left: $leftovers (allowed: what a killed run was writing, ${2:-0})"
  [ "$leftovers" -le "${2:-0}" ] || { echo "[$name] FAILED: temporary files left"; cd "$ROOT"; return 1; }
  cd "$ROOT"
  timed "$name: checked" "$(took "$t")"
}

run_parallel() {
  local t K SSH
  make_work parallel
  mkdir -p "$W/ssh" "$W/phome" "$W/pids"
  K=$W/ssh
  chmod 700 "$K"
  ss -ltn | awk '{print $4}' | grep -q ":$PORT\$" && { echo "port $PORT busy"; return 1; }
  ssh-keygen -q -t ed25519 -N '' -C scale-host -f "$K/host_key"
  ssh-keygen -q -t ed25519 -N '' -C scale-client -f "$K/client_key"
  install -m 600 "$K/client_key.pub" "$K/authorized_keys"
  cat >"$K/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $PORT
HostKey $K/host_key
PidFile $K/sshd.pid
AuthorizedKeysFile $K/authorized_keys
StrictModes no
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
MaxStartups 50:30:100
MaxSessions 50
EOF
  [ -d /run/sshd ] || { mkdir -m 755 /run/sshd; MADE_RUN_SSHD=1; }
  t=$(now)
  /usr/sbin/sshd -D -e -f "$K/sshd_config" 2>>"$K/sshd.log" &
  PIDS+=($!)
  # The node by name, its address and keys in an ssh configuration of its own (a login with blanks
  # in it would not survive parallel's joblog for --resume-failed).
  cat >"$K/ssh_config" <<EOF
Host loudwise-node
  HostName 127.0.0.1
  Port $PORT
  User root
  IdentityFile $K/client_key
  IdentitiesOnly yes
  BatchMode yes
  UserKnownHostsFile $K/known_hosts
  StrictHostKeyChecking accept-new
EOF
  SSH="ssh -F $K/ssh_config"
  for _ in $(seq 50); do $SSH loudwise-node true 2>/dev/null && break; sleep 0.1; done
  $SSH loudwise-node true || { cat "$K/sshd.log"; return 1; }
  timed "parallel: sshd up" "$(took "$t")"

  # The recipe of docs/scale.md, with each task telling its process id (exec keeps it).
  echo "$SHARDS/loudwise-node" >"$W/nodes.txt"
  export PARALLEL_HOME=$W/phome PARALLEL_SSH="$SSH"
  local task
  task="cd $W && mkdir -p results logs out && echo \$\$ > pids/{} && exec $CLI normalize in --recursive \
--shard {}/$SHARDS --jobs $JOBS --results results/{}.jsonl --resume results/{}.jsonl --log-dir logs/{} \
--output-dir outputs --json > out/{}.jsonl"
  t=$(now)
  seq 0 $((SHARDS - 1)) | parallel --will-cite --sshloginfile "$W/nodes.txt" --joblog "$W/shards.joblog" "$task" \
    2>"$W/parallel1.err" &
  local parallel_pid=$!
  # Shard 1 is killed outright once it has done some of its files.
  local victim=1
  for _ in $(seq 600); do
    [ -s "$W/results/$victim.jsonl" ] && [ "$(wc -l <"$W/results/$victim.jsonl")" -ge 10 ] && break
    sleep 0.1
  done
  local before
  before=$(wc -l <"$W/results/$victim.jsonl")
  kill -KILL "$(cat "$W/pids/$victim")"
  local rc1=0
  wait "$parallel_pid" || rc1=$?
  timed "parallel: 4 shards, shard 1 killed" "$(took "$t")"
  echo "[parallel] first run: parallel exit $rc1 (1 failed job), shard $victim had recorded $before files when killed"
  awk -F'\t' 'NR > 1 {print "  joblog: job " $1 " exit " $7 " signal " $8 " after " $4 " s"}' "$W/shards.joblog"
  local leftovers
  leftovers=$(find "$W" -name '*.temp.wav' | wc -l)
  t=$(now)
  local rc2=0
  seq 0 $((SHARDS - 1)) | parallel --will-cite --sshloginfile "$W/nodes.txt" --joblog "$W/shards.joblog" --resume-failed \
    "$task" 2>"$W/parallel2.err" || rc2=$?
  timed "parallel: --resume-failed" "$(took "$t")"
  local redone skipped
  redone=$(grep -c '"status":"Success"' "$W/out/$victim.jsonl" || true)
  skipped=$(grep -c '"status":"Skipped"' "$W/out/$victim.jsonl" || true)
  echo "[parallel] resumed: parallel exit $rc2; shard $victim did $redone files and left $skipped done before"
  [ "$rc2" -eq 0 ] || { echo "[parallel] FAILED: the resumed shard failed"; return 1; }
  check parallel "$leftovers"
  stop_all
}

run_slurm() {
  local t S HOST
  make_work slurm
  S=$BASE/slurm-state
  HOST=$(hostname -s)
  rm -rf "$S"
  mkdir -p "$S"/{munge/etc,munge/sock,state,spool,log}
  chmod 700 "$S/munge/etc"
  chmod 755 "$S" "$S/munge" "$S/munge/sock"
  local SOCK=$S/munge/sock/munge.socket.2
  dd if=/dev/urandom of="$S/munge/etc/munge.key" bs=1024 count=1 status=none
  chmod 400 "$S/munge/etc/munge.key"
  for p in $CTLD_PORT $SLURMD_PORT; do
    ss -ltn | awk '{print $4}' | grep -q ":$p\$" && { echo "port $p busy"; return 1; }
  done
  export SLURM_CONF=$S/slurm.conf
  cat >"$SLURM_CONF" <<EOF
ClusterName=loudwise
SlurmctldHost=$HOST
SlurmctldPort=$CTLD_PORT
SlurmdPort=$SLURMD_PORT
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$SOCK
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$S/state
SlurmdSpoolDir=$S/spool
SlurmctldPidFile=$S/slurmctld.pid
SlurmdPidFile=$S/slurmd.pid
SlurmctldLogFile=$S/log/slurmctld.log
SlurmdLogFile=$S/log/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
ReturnToService=2
MinJobAge=4
NodeName=$HOST CPUs=$(nproc) State=UNKNOWN
PartitionName=local Nodes=$HOST Default=YES MaxTime=INFINITE State=UP
EOF
  pid_from() { for _ in $(seq 50); do [ -s "$1" ] && { cat "$1"; return; }; sleep 0.1; done; echo "no pid file $1" >&2; return 1; }
  t=$(now)
  munged --key-file="$S/munge/etc/munge.key" --socket="$SOCK" --pid-file="$S/munge/munged.pid" \
    --log-file="$S/log/munged.log" --seed-file="$S/munge/munged.seed" || { cat "$S/log/munged.log"; return 1; }
  PIDS+=("$(pid_from "$S/munge/munged.pid")")
  slurmctld -f "$SLURM_CONF" && PIDS+=("$(pid_from "$S/slurmctld.pid")")
  slurmd -f "$SLURM_CONF" && PIDS+=("$(pid_from "$S/slurmd.pid")")
  for _ in $(seq 100); do [ "$(sinfo -h -n "$HOST" -o %t 2>/dev/null)" = idle ] && break; sleep 0.2; done
  [ "$(sinfo -h -n "$HOST" -o %t)" = idle ] || { tail -20 "$S"/log/*.log; return 1; }
  timed "slurm: daemons up" "$(took "$t")"

  t=$(now)
  local rc=0
  LOUDWISE_SHARED=$W LOUDWISE_CLI=$CLI LOUDWISE_INPUT=in LOUDWISE_OPTIONS="--output-dir outputs" \
    sbatch --array=1-$((2 * SHARDS - 1)):2 --cpus-per-task="$JOBS" --wait --output="$W/slurm-%A_%a.out" \
    "$ROOT/docs/scale/loudwise-array.sbatch" || rc=$?
  timed "slurm: array of $SHARDS tasks" "$(took "$t")"
  echo "[slurm] sbatch --wait exit $rc; files per task: $(for k in $(seq 0 $((SHARDS - 1))); do printf '%s ' "$(wc -l <"$W/results/$k.jsonl")"; done)"
  [ "$rc" -eq 0 ] || { cat "$W"/slurm-*.out; return 1; }
  check slurm 0
  stop_all
}

status=0
for step in $STEPS; do
  case $step in
    parallel) run_parallel || status=1 ;;
    slurm) run_slurm || status=1 ;;
    *) echo "usage: $0 [parallel] [slurm]" >&2; exit 2 ;;
  esac
done
echo "timings:"
printf '  %s\n' "${TIMES[@]}"
[ "$status" -eq 0 ] && echo "scale check: passed" || echo "scale check: FAILED"
exit "$status"
