#!/usr/bin/env bash
# Joins the parts that poster.sbatch made into FILE; submit it to start once every task of
# the array has ended well:
#
#   array=$(sbatch --parsable --array=1-N farm/slurm/poster.sbatch FILE POSTER-OPTIONS...)
#   sbatch --dependency=afterok:$array farm/slurm/join.sbatch FILE
#
# (farm/slurm/submit.sh does both.) The join renders nothing: it reads the parts and
# writes FILE, byte for byte the poster one process writes.
#SBATCH --job-name=quorvane-join
#SBATCH --ntasks=1
#SBATCH --output=quorvane-join-%j.out
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: sbatch join.sbatch FILE" >&2
    exit 2
fi
threads=${SLURM_CPUS_PER_TASK:-}
exec "${QUORVANE_BATCH:-quorvane-batch}" join ${threads:+--threads "$threads"} "$1"
