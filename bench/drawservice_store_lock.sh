#!/usr/bin/env bash
# Handshakes and GET /newphase.txt while another PostgreSQL session holds an
# exclusive lock on the draws table, side by side with the same without the
# lock, in one run: a throw-away cluster, one draw-service instance on it
# drawing every second (so that its own statements meet the lock), and
# drawservice_latency (4 clients asking for handshakes, 4 polling, 10 s). Each figure is the median
# over RUNS runs of that run's p50 / p99.
# Usage: bash bench/drawservice_store_lock.sh [RUNS] [BUILD_DIR] [OLD_DRAW_SERVICE]
#   RUNS defaults to 3, BUILD_DIR to build (built here: draw-service and the
#   bench tool); OLD_DRAW_SERVICE, when given, is measured the same way beside
#   (e.g. a build of an older commit).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
build=${2:-build}
old_exe=${3:-}
bash "$root/scripts/install-deps.sh" postgresql
bash "$root/scripts/build.sh" "$build" --target draw-service >/dev/null
bash "$root/scripts/build.sh" "$build" --target drawservice_latency >/dev/null
new_exe=$root/$build/drawservice/draw-service
latency=$root/$build/bench/drawservice/drawservice_latency
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

work=$(mktemp -d /tmp/drawservice-lock-bench.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    [ -d "$work/pg" ] && as_owner "$pgbin/pg_ctl" -D "$work/pg" -m immediate stop >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

pg_port=$(free_port)
mkdir "$work/pg"
[ "$(id -u)" -eq 0 ] && chown postgres: "$work/pg"
as_owner "$pgbin/initdb" -D "$work/pg" -A trust -U draws >/dev/null
as_owner "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg/server.log" -w \
    -o "-p $pg_port -k $work/pg -c listen_addresses=127.0.0.1" start >/dev/null
psql_run() {  # DB SQL...
    local db=$1
    shift
    psql -q -h 127.0.0.1 -p "$pg_port" -U draws -d "$db" -v ON_ERROR_STOP=1 "$@"
}

service_pid=
service_port=
start_service() {  # EXE DB
    psql_run postgres -c "CREATE DATABASE $2" >/dev/null
    local url="postgresql://draws@127.0.0.1:$pg_port/$2"
    # An older build sets its table up itself.
    "$1" init-db --database "$url" >/dev/null 2>&1 || true
    "$1" --listen 127.0.0.1:0 --database "$url" --demo-interval 1 >"$work/$2.out" 2>"$work/$2.log" &
    service_pid=$!
    pids+=("$service_pid")
    for _ in $(seq 200); do
        grep -q '^listening on' "$work/$2.out" 2>/dev/null && break
        sleep 0.05
    done
    service_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/$2.out")
    [ -n "$service_port" ] || { echo "the service on $2 did not start" >&2; cat "$work/$2.log" >&2; exit 1; }
}
stop_service() {
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
}
# measure DB locked|unlocked: one run of the latency tool, with or without a
# session holding ACCESS EXCLUSIVE on draws throughout.
measure() {
    local locker=
    if [ "$2" = locked ]; then
        psql_run "$1" -c "BEGIN" -c "LOCK TABLE draws IN ACCESS EXCLUSIVE MODE" \
            -c "SELECT pg_sleep(14)" -c "ROLLBACK" >/dev/null 2>&1 &
        locker=$!
        for _ in $(seq 200); do
            [ "$(psql_run "$1" -Atc "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation
                 WHERE c.relname = 'draws' AND l.mode = 'AccessExclusiveLock' AND l.granted")" = 1 ] && break
            sleep 0.05
        done
    fi
    "$latency" "$service_port" 10 4
    if [ -n "$locker" ]; then
        wait "$locker" || true
    fi
}

sides=(new)
declare -A exe=([new]=$new_exe)
if [ -n "$old_exe" ]; then
    sides+=(old)
    exe[old]=$old_exe
fi
declare -A p50 p99
for run in $(seq "$runs"); do
    for side in "${sides[@]}"; do
        start_service "${exe[$side]}" "${side}_$run"
        for state in unlocked locked; do
            line=$(measure "${side}_$run" "$state")
            echo "run $run $side $state: $line; load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
            for kind in handshake newphase; do
                p50[$side $state $kind]+="$(sed -n "s/.*$kind p50 \([0-9.]*\) ms.*/\1/p" <<<"$line") "
                p99[$side $state $kind]+="$(sed -n "s/.*$kind p50 [0-9.]* ms p99 \([0-9.]*\) ms.*/\1/p" <<<"$line") "
            done
        done
        stop_service
    done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "medians of $runs runs (p50 / p99, ms; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)):"
for side in "${sides[@]}"; do
    for kind in handshake newphase; do
        u50=$(median "${p50[$side unlocked $kind]}"); u99=$(median "${p99[$side unlocked $kind]}")
        l50=$(median "${p50[$side locked $kind]}"); l99=$(median "${p99[$side locked $kind]}")
        echo "$side $kind: unlocked $u50 / $u99, draws locked $l50 / $l99;" \
             "locked p99 / unlocked p99 = $(awk -v a="$l99" -v b="$u99" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')," \
             "locked p99 / 100 ms = $(awk -v a="$l99" 'BEGIN {printf "%.2f", a / 100}')"
    done
done
