#!/usr/bin/env bash
# The built client under Xvfb as a player meets an outage: the draw service
# (drawing every 20 s here) goes away; once the next draw is due and the
# service has not answered for a while, the countdown area turns into a
# warning; the service comes back on the same address and the warning goes by
# itself. Optionally saves the window with the warning as a picture.
#   outage_xvfb.sh BUILD_DIR [PICTURE.png]
# The service must be ours to stop on the client's fixed 127.0.0.1:19300, so
# the run goes into a network namespace of its own (as root).
set -euo pipefail
build=$(realpath "$1")
picture=${2:-}
client="$build/app/Quorsa江苏快三平刷和值单双"
service="$build/drawservice/draw-service"
. "$(dirname "$0")/../../scripts/lib/desktop-session.sh"

if [ -z "${OUTAGE_TEST_ISOLATED:-}" ]; then
    if ! unshare --net true 2>/dev/null; then
        echo "outage test: needs a network namespace of its own (run as root)" >&2
        exit 1
    fi
    exec env OUTAGE_TEST_ISOLATED=1 unshare --net bash "$0" "$@"
fi
ip link set lo up

begin_session
fail() { echo "outage test: $*" >&2; exit 1; }
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

start_service() {
    "$service" --listen 127.0.0.1:19300 --data "$work/draws.db" --demo-interval 20 \
        >>"$work/service.log" 2>&1 &
    service_pid=$!
    pids+=("$service_pid")
    for _ in $(seq 1 300); do
        service_listening && return 0
        sleep 0.1
    done
    cat "$work/service.log" >&2
    fail "the draw service did not start"
}
service_listening && fail "something already listens on 127.0.0.1:19300 in our own namespace"
start_service

start_xvfb 1280x960 "$work" || fail "Xvfb did not start"
pids+=("$xvfb_pid")
export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export PULSE_SERVER="unix:$work/no-sound-server" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
# The panel off: this test is about the countdown area.
mkdir -p "$XDG_CONFIG_HOME/$(basename "$client")" "$work/client"
printf '[window]\nwebPanel=false\n' >"$XDG_CONFIG_HOME/$(basename "$client")/通知.ini"

(cd "$work/client" && exec "$client") >"$work/client.log" 2>&1 &
client_pid=$!
pids+=("$client_pid")
window=$(main_window "$client_pid" 1200)
[ -n "$window" ] || { cat "$work/client.log" >&2; fail "no main window"; }

# The warning's sign sits at the left of the countdown row, amber; the row is
# blue and white otherwise.
warned() {
    local pixel r g b
    pixel=$(import -window "$window" -crop 1x1+24+184 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -1)
    [ -n "$pixel" ] || return 1
    r=$((16#${pixel:1:2})) g=$((16#${pixel:3:2})) b=$((16#${pixel:5:2}))
    [ "$r" -gt 200 ] && [ "$g" -gt 90 ] && [ "$g" -lt 180 ] && [ "$b" -lt 70 ]
}
# wait_until SECONDS COMMAND...: true once COMMAND holds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.log" >&2; fail "the client ended"; }
        "$@" && return 0
        sleep 0.5
    done
    return 1
}
not_warned() { ! warned; }

warned && fail "a warning while the service answers"
stop_processes "$service_pid"
wait_until 180 warned || fail "no warning in the countdown area with the service gone"
echo "service gone: the countdown area warns"
if [ -n "$picture" ]; then
    mkdir -p "$(dirname "$picture")"
    import -window "$window" "$picture"
    echo "picture: $picture"
fi

start_service
wait_until 120 not_warned || fail "the warning stayed after the service came back"
echo "service back: the warning went by itself"
