#!/usr/bin/env bash
# tarvik slurm against a real Slurm on this machine: munged, slurmctld and slurmd started with a
# configuration of their own (one node on the loopback address, ports of their own, state in a
# temporary directory), a job array of shard sorts and the merge job submitted with --wait. The
# merged spectra must equal one sorter's. Slurm and munge are installed when they are missing (as
# root); when that cannot be done the test says SKIPPED and returns CTest's skip code.
# Usage: slurm_test.sh TARVIK EXAMPLE-DATA WORKDIR
set -u
tarvik=$1 example_data=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*"; status=1; }
status=0

if ! command -v slurmctld >/dev/null || ! command -v slurmd >/dev/null || ! command -v sbatch >/dev/null ||
   ! command -v munged >/dev/null; then
    . "$here/../../scripts/packages.sh" >/dev/null
    ensure_packages slurm-wlm munge || skip "slurm-wlm and munge are not installed and cannot be installed"
fi
command -v slurmctld >/dev/null && command -v munged >/dev/null || skip "no slurmctld or munged after installing"

rm -rf "$work"
mkdir -p "$work/state" "$work/spool"
cd "$work" || exit 1
pids=()
stop_all() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
    done
    [ -f munged.pid ] && kill "$(cat munged.pid)" 2>/dev/null
}
trap stop_all EXIT

# Two free ports above 20000 that depend on this run.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
base=$((20000 + ($$ % 20000)))
while ! port_free $base || ! port_free $((base + 1)); do base=$((base + 2)); done

dd if=/dev/urandom of=munge.key bs=1024 count=1 2>/dev/null
chmod 600 munge.key
munged --force --key-file="$work/munge.key" --socket="$work/munge.sock" --pid-file="$work/munged.pid" \
       --log-file="$work/munged.log" --seed-file="$work/munge.seed" ||
    skip "munged does not start here: $(tail -2 munged.log 2>/dev/null)"

cat >slurm.conf <<CONF
ClusterName=tarvik
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$base
SlurmdPort=$((base + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.sock
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
NodeName=tarviknode NodeHostname=$(hostname) NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=tarvik Nodes=tarviknode Default=YES MaxTime=10 State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -c -f "$SLURM_CONF" >ctld.out 2>&1 &
pids+=($!)
slurmd -D -N tarviknode -f "$SLURM_CONF" >slurmd.out 2>&1 &
pids+=($!)
ready=0
for _ in $(seq 60); do
    sinfo -h -o %T 2>/dev/null | grep -q idle && { ready=1; break; }
    sleep 1
done
if [ $ready = 0 ]; then
    echo "--- slurmctld.log"; tail -20 slurmctld.log 2>/dev/null; cat ctld.out
    echo "--- slurmd.log"; tail -20 slurmd.log 2>/dev/null; cat slurmd.out
    skip "the Slurm daemons did not come up on this machine within 60 s"
fi

# The example program (with a disc spectrum), three data files, the same sort with -j 1 and
# through Slurm in three shards.
cp "$here/../../examples/detector-array.sort" program.sort
"$tarvik" build program.sort one >build.txt 2>&1 || { cat build.txt; fail "build"; exit 1; }
cp -r one farm
for k in 1 2 3; do "$example_data" "data$k.eg" $((3000 * k)) >/dev/null || fail "example data $k"; done
"$tarvik" sort -j 1 one data1.eg data2.eg data3.eg >one.txt 2>&1 || { cat one.txt; fail "sort -j 1"; }
timeout 300 "$tarvik" slurm farm data1.eg data2.eg data3.eg --shards 3 --submit --wait >slurm.txt 2>&1 ||
    { cat slurm.txt farm/slurm/*.out 2>/dev/null; fail "tarvik slurm --submit --wait"; }
grep -q "^shard jobs [0-9]*_\[1-3\], merge job [0-9]*$" slurm.txt || { cat slurm.txt; fail "job numbers"; }
cmp -s one/spectra.tvk farm/spectra.tvk || fail "the merged spectra differ from one sorter's"
for k in 1 2 3; do [ -s "farm/shard-$k/spectra.tvk" ] || fail "shard $k has no spectra"; done
[ $status = 0 ] && echo "slurm: ok"
exit $status
