#!/usr/bin/env bash
# One part of a poster per task of a Slurm job array: task K of the array renders the K-th
# of N bands of rows into FILE.part-K-of-N (N is the array's size), which join.sbatch
# puts together once every task has ended well.
#
#   sbatch --array=1-N farm/slurm/poster.sbatch FILE POSTER-OPTIONS...
#   e.g. sbatch --array=1-64 farm/slurm/poster.sbatch /shared/deep.png \
#            --size 100000x100000 --centre 0.43059821276,-0.15730391281 \
#            --amplification 460000000 --precision deep
#
# FILE must be on a folder every node sees. QUORVANE_BATCH names the program (by default
# quorvane-batch on the PATH). To run a failed task again alone, give the number of parts:
#   sbatch --array=7 --export=ALL,QUORVANE_PARTS=64 farm/slurm/poster.sbatch FILE ...
#SBATCH --job-name=quorvane-poster
#SBATCH --ntasks=1
#SBATCH --output=quorvane-poster-%A_%a.out
set -euo pipefail
if [ $# -lt 1 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: sbatch --array=1-N poster.sbatch FILE POSTER-OPTIONS..." >&2
    exit 2
fi
file=$1
shift
parts=${QUORVANE_PARTS:-${SLURM_ARRAY_TASK_COUNT:?the job is not an array of 1-N}}
threads=${SLURM_CPUS_PER_TASK:-}
exec "${QUORVANE_BATCH:-quorvane-batch}" poster "$@" ${threads:+--threads "$threads"} \
    --part "$SLURM_ARRAY_TASK_ID/$parts" "$file"
