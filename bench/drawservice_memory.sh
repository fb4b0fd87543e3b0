#!/usr/bin/env bash
# Memory of the draw service holding idle connections, this tree against an
# older commit (default: where this branch left main), side by side in one
# run: each run starts a fresh service, holds 10,000 connections from
# 127.3.x.y (40 an address, each asking for /newphase.txt every 4 s), reads
# its VmRSS, closes them all and reads VmRSS again 30 s later.
# Prints the medians of RUNS runs (default 3):
#   - kB held per idle connection: (VmRSS held - VmRSS before) / connections;
#   - kB still held 30 s after the connections closed, over VmRSS before.
# Usage: bash bench/drawservice_memory.sh [RUNS] [OLD_COMMIT] [HELD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
old_commit=${2:-$(git -C "$root" merge-base HEAD main)}
held=${3:-10000}
work=$(mktemp -d /tmp/drawservice-memory-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
ulimit -n "$(ulimit -Hn)"

configure() {  # source dir, build dir
    CCACHE_BASEDIR="$1" cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DQUORSA_GUI=OFF -DQUORSA_TESTS=OFF -DQUORSA_BENCH=ON >/dev/null
}
echo "building this tree's service and the bench tool" >&2
configure "$root" "$root/build-bench"
cmake --build "$root/build-bench" -j2 --target draw-service drawservice_held >/dev/null
echo "building the service of $old_commit" >&2
mkdir -p "$work/old"
git -C "$root" archive "$old_commit" | tar -x -C "$work/old"
configure "$work/old" "$work/old/build"
cmake --build "$work/old/build" -j2 --target draw-service >/dev/null

tool=$root/build-bench/bench/drawservice/drawservice_held
declare -A exe=([new]=$root/build-bench/drawservice/draw-service
                [old]=$work/old/build/drawservice/draw-service)
declare -A per kept
for run in $(seq "$runs"); do
    for side in old new; do
        line=$("$tool" "$held" "${exe[$side]}")
        echo "run $run $side: $line; load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
        per[$side]+="$(sed -n 's/.* kB, \([0-9.]*\) kB each;.*/\1/p' <<<"$line") "
        kept[$side]+="$(sed -n 's/.*(\([+-]*[0-9]*\) kB on before).*/\1/p' <<<"$line") "
    done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b != 0 ? a / b : 0)}'; }
p_old=$(median "${per[old]}"); p_new=$(median "${per[new]}")
k_old=$(median "${kept[old]}"); k_new=$(median "${kept[new]}")
echo "medians of $runs runs, $held connections (old = $old_commit):"
echo "  kB per idle connection: old $p_old, new $p_new; new / old = $(ratio "$p_new" "$p_old")"
echo "  kB still held 30 s after they closed: old $k_old, new $k_new"
