#!/bin/bash
# A Slurm job array that normalises an archive on a shared folder, one shard per task:
#   sbatch --array=0-15 docs/scale/loudwise-array.sbatch
# Every node must see the folder at the same path. LOUDWISE_* variables change what is done.
#SBATCH --job-name=loudwise
#SBATCH --cpus-per-task=4
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail
cd "${LOUDWISE_SHARED:-/shared/audio}"
# The task's place in the array counted from 0, so that --array=1-16 or 0-30:2 give shards 0..15
# too (SLURM_ARRAY_TASK_ID itself is the shard only for arrays from 0 with step 1).
K=$(( (SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN) / ${SLURM_ARRAY_TASK_STEP:-1} ))
N=$SLURM_ARRAY_TASK_COUNT
mkdir -p results logs out
exec "${LOUDWISE_CLI:-loudwise-cli}" normalize "${LOUDWISE_INPUT:-music}" --recursive \
  --shard "$K/$N" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --results "results/$K.jsonl" --resume "results/$K.jsonl" --log-dir "logs/$K" \
  ${LOUDWISE_OPTIONS:-} --json >"out/$K.jsonl"
