#!/usr/bin/env bash
# Three draw-service instances sharing a throw-away PostgreSQL cluster behind
# nginx (the shipped deploy/nginx.conf and deploy/roles.sql), announcing
# nginx's address with --public-url. Clients (failover_client) do what the
# real client does: init at nginx's address, then every call and poll at the
# addresses init gave. Under their load the instance that keeps the schedule
# is killed (kill -9), then the next one is stopped (SIGSTOP) and woken; the
# clients then count gaps and doubles in the stored draws (zero of each) and
# check that every call between the kill and the stop succeeded (but those
# nginx had sent to the dead instance as it died: begun within a second).
#   failover_test.sh [--netns] DRAW_SERVICE FAILOVER_CLIENT
# --netns: the clients run in a network namespace of their own whose only way
# to the cluster is nginx's address on a veth pair (no loopback shortcut);
# otherwise they come from 24 loopback addresses.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=loopback
if [ "${1:-}" = "--netns" ]; then
    mode=netns
    shift
fi
service_exe=$1
client_exe=$2
interval=1

bash "$root/scripts/install-deps.sh" postgresql nginx-light curl iproute2
export PATH="$PATH:/usr/sbin:/sbin"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

# PostgreSQL refuses to run as root, and nginx is better off without it.
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

tmp=$(mktemp -d /tmp/draw-failover.XXXXXX)
chmod 755 "$tmp"
pids=()
ns=
veth=
cleanup() {
    set +e
    for pid in "${pids[@]}"; do
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
    done
    [ -f "$tmp/nginx/nginx.pid" ] && kill "$(cat "$tmp/nginx/nginx.pid")" 2>/dev/null
    [ -d "$tmp/pg" ] && as_user "$pgbin/pg_ctl" -D "$tmp/pg" -m immediate stop >/dev/null 2>&1
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    [ -n "$ns" ] && as_root ip netns del "$ns" 2>/dev/null
    [ -n "$veth" ] && as_root ip link del "$veth" 2>/dev/null
    [ -n "${KEEP_TMP:-}" ] && echo "kept $tmp" >&2 || rm -rf "$tmp"
}
trap cleanup EXIT

# wait_for FILE TEXT [TIMES]: until FILE holds TEXT (TIMES times), at most 30 s.
wait_for() {
    local times=${3:-1} found
    for _ in $(seq 600); do
        found=$(grep -c -- "$2" "$1" 2>/dev/null || true)
        [ "${found:-0}" -ge "$times" ] && return 0
        sleep 0.05
    done
    echo "timed out waiting for '$2' in $1" >&2
    cat "$1" >&2 || true
    return 1
}
# wait_calls N: until the clients report N successful calls in all, at most 60 s.
wait_calls() {
    for _ in $(seq 1200); do
        [ "$(cat "$tmp/status" 2>/dev/null || echo 0)" -ge "$1" ] && return 0
        sleep 0.05
    done
    echo "the clients made no progress: $(cat "$tmp/status" 2>/dev/null)" >&2
    cat "$tmp/client.out" >&2 || true
    return 1
}
calls() {
    cat "$tmp/status" 2>/dev/null || echo 0
}
# wait_draws N: until the newest issue clients are shown has changed N times, at most 60 s.
wait_draws() {
    local last shown changes=0
    last=$("${client_run[@]}" curl -s "$public_url/newphase.txt" || true)
    for _ in $(seq 600); do
        shown=$("${client_run[@]}" curl -s "$public_url/newphase.txt" || true)
        if [ -n "$shown" ] && [ "$shown" != "$last" ]; then
            changes=$((changes + 1))
            last=$shown
        fi
        [ "$changes" -ge "$1" ] && return 0
        sleep 0.1
    done
    echo "no new draws came" >&2
    return 1
}
now() {
    date +%s.%N
}
since() {  # START: seconds from START to now
    python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$(now)"
}

# Where clients come from, and the address they are given: nginx's.
client_run=()
binds=()
if [ "$mode" = netns ]; then
    ns=drawclients$$
    veth=dch$$
    while :; do
        net="10.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1))"
        ip -4 addr | grep -q " $net\." || ip -4 route | grep -q "^$net\." || break
    done
    as_root ip netns add "$ns"
    as_root ip link add "$veth" type veth peer name "dcn$$"
    as_root ip link set "dcn$$" netns "$ns"
    as_root ip addr add "$net.1/24" dev "$veth"
    as_root ip link set "$veth" up
    as_root ip -n "$ns" link set lo up
    as_root ip -n "$ns" link set "dcn$$" up
    for i in $(seq 2 25); do
        as_root ip -n "$ns" addr add "$net.$i/24" dev "dcn$$"
        binds+=("$net.$i")
    done
    public_host=$net.1
    # A plain command, so that $! of a client started in the background is
    # the client itself (ip execs it) and takes the script's signals.
    client_run=(ip netns exec "$ns")
    [ "$(id -u)" -eq 0 ] || client_run=(sudo "${client_run[@]}")
else
    public_host=127.0.0.1
    for i in $(seq 1 24); do
        binds+=("127.1.0.$i")
    done
fi
nginx_port=$(free_port)
public_url="http://$public_host:$nginx_port"

pg_port=$(free_port)
mkdir "$tmp/pg"
[ "$(id -u)" -eq 0 ] && chown postgres: "$tmp/pg"
as_user "$pgbin/initdb" -D "$tmp/pg" -A trust -U draws >"$tmp/initdb.log"
as_user "$pgbin/pg_ctl" -D "$tmp/pg" -l "$tmp/pg/server.log" -w \
    -o "-p $pg_port -k $tmp/pg -c listen_addresses=127.0.0.1" start >/dev/null
owner_url="postgresql://draws@127.0.0.1:$pg_port/postgres"
url="postgresql://draws_writer@127.0.0.1:$pg_port/postgres"

# As an operator sets it up: the owner creates the tables, the roles get
# their rights, the instances run with the writer's.
"$service_exe" init-db --database "$owner_url"
as_user psql -q -h 127.0.0.1 -p "$pg_port" -U draws -d postgres -v ON_ERROR_STOP=1 \
    -f "$root/deploy/roles.sql"

port_a=$(free_port)
port_b=$(free_port)
port_c=$(free_port)
declare -A pid_of
start_instance() {  # NAME PORT
    "$service_exe" --listen "127.0.0.1:$2" --database "$url" --demo-interval "$interval" \
        --trusted-proxy 127.0.0.1 --public-url "$public_url" >"$tmp/$1.out" 2>"$tmp/$1.log" &
    pids+=($!)
    pid_of[$1]=$!
    wait_for "$tmp/$1.out" "listening on"
}
start_instance a "$port_a"
wait_for "$tmp/a.log" "this instance keeps the schedule"
start_instance b "$port_b"
start_instance c "$port_c"
wait_for "$tmp/b.log" "another instance keeps the schedule"
wait_for "$tmp/c.log" "another instance keeps the schedule"

# Publishing simulated draws' store is refused, saying why.
refused=$("$service_exe" publish --database "$url" 20240101001 1,2,3 2>&1 || true)
case $refused in
*"publish refused: the database holds simulated draws"*) ;;
*) echo "publish into the simulated draws was not refused: $refused" >&2; exit 1 ;;
esac

mkdir -p "$tmp/nginx/cache"
sed -e "s|^pid .*|pid $tmp/nginx/nginx.pid;|" \
    -e "s|^error_log .*|error_log $tmp/nginx/error.log warn;|" \
    -e "s|/var/cache/nginx/draw-service|$tmp/nginx/cache|" \
    -e "s|127.0.0.1:19301|127.0.0.1:$port_a|" \
    -e "s|^\( *\)server 127.0.0.1:19302\(.*\)$|\1server 127.0.0.1:$port_b\2\n\1server 127.0.0.1:$port_c\2|" \
    -e "s|listen 80;|listen $public_host:$nginx_port;|" \
    -e "s|^http {|http {\n    client_body_temp_path $tmp/nginx/body;\n    proxy_temp_path $tmp/nginx/proxy;\n    fastcgi_temp_path $tmp/nginx/fastcgi;\n    uwsgi_temp_path $tmp/nginx/uwsgi;\n    scgi_temp_path $tmp/nginx/scgi;|" \
    "$root/deploy/nginx.conf" >"$tmp/nginx/nginx.conf"
[ "$(id -u)" -eq 0 ] && chown -R postgres: "$tmp/nginx"
as_user nginx -e "$tmp/nginx/error.log" -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf"
for _ in $(seq 200); do
    "${client_run[@]}" curl -sf "$public_url/newphase.txt" >/dev/null 2>&1 && break
    sleep 0.05
done
if [ "$mode" = netns ]; then
    # The namespace's loopback is its own: the instances are out of reach.
    if "${client_run[@]}" curl -s --max-time 2 "http://127.0.0.1:$port_a/newphase.txt" >/dev/null; then
        echo "the client namespace reaches an instance on loopback" >&2
        exit 1
    fi
fi

"${client_run[@]}" "$client_exe" "$tmp/status" "$public_url" "$interval" "${binds[@]}" \
    >"$tmp/client.out" 2>&1 &
client_pid=$!
pids+=("$client_pid")
wait_calls 200

# kill -9 of the keeper: its lease runs out and another takes over.
killed_at=$(now)
kill -9 "${pid_of[a]}"
kill -USR1 "$client_pid"
leader=
for _ in $(seq 600); do
    for name in b c; do
        grep -q "this instance keeps the schedule" "$tmp/$name.log" && leader=$name
    done
    [ -n "$leader" ] && break
    sleep 0.05
done
[ -n "$leader" ] || { echo "nobody took the schedule over after the kill" >&2; exit 1; }
echo "after kill -9 of the keeper, instance $leader kept the schedule $(since "$killed_at") s later"
wait_draws 3

# SIGSTOP of the next keeper: it stops renewing, the third takes over; woken,
# it writes no draw for a slot the third drew.
other=$([ "$leader" = b ] && echo c || echo b)
stopped_at=$(now)
kill -STOP "${pid_of[$leader]}"
kill -USR2 "$client_pid"
wait_for "$tmp/$other.log" "this instance keeps the schedule"
echo "after SIGSTOP of the keeper, instance $other kept the schedule $(since "$stopped_at") s later"
wait_draws 2
kill -CONT "${pid_of[$leader]}"
wait_for "$tmp/$leader.log" "another instance keeps the schedule" 2
echo "woken, instance $leader left the schedule to $other"
wait_draws 3

kill -TERM "$client_pid"
set +e
wait "$client_pid"
status=$?
set -e
cat "$tmp/client.out"

# Publish into a database of real draws: added once, the same again is a
# no-op, other numbers for the issue are refused and change nothing.
as_user "$pgbin/createdb" -h 127.0.0.1 -p "$pg_port" -U draws real
"$service_exe" init-db --no-simulate --database "postgresql://draws@127.0.0.1:$pg_port/real" >/dev/null
as_user psql -q -h 127.0.0.1 -p "$pg_port" -U draws -d real -v ON_ERROR_STOP=1 \
    -f "$root/deploy/roles.sql"
real_url="postgresql://draws_writer@127.0.0.1:$pg_port/real"
publish() {
    "$service_exe" publish --database "$real_url" "$@" 2>&1
}
expect() {  # WANTED_CODE WANTED_TEXT ARGS...
    local code=0 out
    out=$(publish "${@:3}") || code=$?
    if [ "$code" -ne "$1" ] || [[ "$out" != *"$2"* ]]; then
        echo "publish ${*:3}: exit $code, '$out'; wanted exit $1 and '$2'" >&2
        status=1
    fi
}
expect 1 "publish refused: bad issue" 2026121100 1,2,3
expect 0 "published 20240101001 2,3,5 at 2024-01-01 08:40:00" 20240101001 532
expect 0 "already published 20240101001" 20240101001 2,3,5
expect 1 "publish refused: issue 20240101001 is already published as 20240101001 2,3,5" \
    20240101001 1,1,1
expect 0 "published 20240101002" 20240101002 666 --time "2024-01-01 08:59:59"

# The instances that lived on served calls: the balancer spread the clients.
for name in b c; do
    if ! grep -q "newestdraw ok" "$tmp/$name.log"; then
        echo "instance $name served no call" >&2
        status=1
    fi
done
# The cache answered most newest-issue polls without the instances.
cached=$("${client_run[@]}" curl -s -D - -o /dev/null "$public_url/newphase.txt" | tr -d '\r' |
    sed -n 's/^X-Cache: //p')
echo "newphase.txt through nginx: X-Cache $cached"
exit $status
