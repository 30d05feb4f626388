#!/usr/bin/env bash
# Submits a poster in N parts as a Slurm job array and its join as a job that starts once
# every part has ended well; prints the two job ids.
#
#   farm/slurm/submit.sh N FILE POSTER-OPTIONS...
#
# Options for sbatch itself (a partition, the CPUs of a task) go in SBATCH_* variables,
# e.g. SBATCH_PARTITION=batch SBATCH_CPUS_PER_TASK=16 farm/slurm/submit.sh 64 ...
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: submit.sh N FILE POSTER-OPTIONS..." >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
parts=$1
file=$2
shift 2
array=$(sbatch --parsable --array="1-$parts" "$here/poster.sbatch" "$file" "$@")
array=${array%%;*}
join=$(sbatch --parsable --dependency="afterok:$array" "$here/join.sbatch" "$file")
echo "$array ${join%%;*}"
