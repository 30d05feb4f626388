#!/usr/bin/env bash
# The Slurm scripts of farm/slurm on a real single-node cluster of their own: munged,
# slurmctld and slurmd started here with a slurm.conf in a temporary folder, on ports of
# 127.0.0.1, and stopped at the end (those processes and no others). A poster in 4 parts
# and its join are submitted for BMP, PNG and NPY in double and deep precision; each joined
# file must be byte for byte the poster one process writes. A cluster that cannot start is
# a failure with its reason, not a skip.
#
#   slurm_test.sh QUORVANE_BATCH SOURCE_DIR
set -uo pipefail
batch=$1 source=$2
fail() {
    echo "FAILED: $*"
    exit 1
}
for program in munged slurmctld slurmd sbatch squeue scontrol python3; do
    command -v "$program" >/dev/null ||
        fail "$program is not installed (scripts/install-deps.sh installs slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || fail "slurmd must run as root to start jobs, and this test runs as $(id -un)"

work=$(mktemp -d)
chmod 755 "$work"
pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap stop EXIT
show_logs() {
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
}

# Two free ports on 127.0.0.1 (the system gives each; taken again at once by the daemons).
read -r ctl_port node_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
host=$(hostname -s)

dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge.key"
munged -F -f --key-file="$work/munge.key" --socket="$work/munge.socket" --pid-file="$work/munged.pid" \
    --log-file="$work/munged.log" --seed-file="$work/munged.seed" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/munge.socket" ] && break; sleep 0.1; done
[ -S "$work/munge.socket" ] || { show_logs; fail "munged did not start"; }

mkdir -p "$work/state" "$work/spool" "$work/posters"
cat >"$work/slurm.conf" <<CONF
ClusterName=quorvane-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctl_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
SchedulerParameters=sched_interval=1
SlurmdParameters=config_overrides
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
MinJobAge=600
KillWait=5
TmpFS=$work
NodeName=quorvane-node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=quorvane-node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -c -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N quorvane-node >/dev/null 2>&1 &
pids+=($!)
ready=0
for _ in $(seq 150); do
    if scontrol show node quorvane-node 2>/dev/null | grep -qE 'State=(IDLE|MIXED|ALLOCATED)'; then
        ready=1
        break
    fi
    sleep 0.2
done
[ "$ready" = 1 ] || { scontrol show node quorvane-node; show_logs; fail "the Slurm node did not come up"; }
echo "ok the cluster is up (slurmctld on 127.0.0.1:$ctl_port, slurmd on :$node_port)"

export QUORVANE_BATCH=$batch QUORVANE_THREADS=2
view=(--size 120x80 --centre -0.7435,0.131 --amplification 40)
cd "$work/posters" || fail "no folder for the posters"
jobs=()
files=()
for precision in double deep; do
    for extension in bmp png npy; do
        file=$precision.$extension
        "$batch" poster "${view[@]}" --precision "$precision" "one-process.$file" 2>/dev/null ||
            fail "the one-process poster $file could not be made"
        ids=$("$source/farm/slurm/submit.sh" 4 "$PWD/$file" "${view[@]}" --precision "$precision") ||
            { show_logs; fail "sbatch refused the poster $file"; }
        jobs+=($ids)
        files+=("$file")
    done
done
echo "ok submitted: ${jobs[*]}"

for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$(IFS=,; echo "${jobs[*]}")" 2>/dev/null)" ] && break
    sleep 0.5
done
[ -z "$(squeue -h -j "$(IFS=,; echo "${jobs[*]}")")" ] || { squeue; show_logs; fail "the jobs did not end in 5 minutes"; }

failures=0
for file in "${files[@]}"; do
    if cmp -s "$file" "one-process.$file"; then
        echo "ok $file joined from 4 Slurm tasks is the one-process poster"
    else
        echo "FAILED $file: the joined poster differs from the one-process poster or is missing"
        cat quorvane-*.out 2>/dev/null | grep -v '^[0-9]* %' | tail -n 20
        failures=$((failures + 1))
    fi
done
for id in "${jobs[@]}"; do
    state=$(scontrol show job "$id" | grep -o 'JobState=[A-Z_]*' | sort -u | tr '\n' ' ')
    [ "$state" = "JobState=COMPLETED " ] || { echo "FAILED job $id: $state"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]
