# shellcheck shell=bash
# shellcheck disable=SC2034  # work, pids, service_pid, xvfb_pid, xvfb_display are for the caller
# Shared by the scripts that run the desktop client under a private X server
# against the bundled draw service on the client's fixed loopback address.
# Source it after `set -euo pipefail`; the caller stops what these start,
# through begin_session or a clean-up of its own.

# Makes the work folder `work`; at exit, the processes added to `pids` are
# stopped, the last added first, and the folder is removed.
begin_session() {
    work=$(mktemp -d)
    pids=()
    trap 'stop_processes "${pids[@]}"; rm -rf "$work"' EXIT
}

# True once something accepts connections where the client looks for its service.
service_listening() { (exec 3<>/dev/tcp/127.0.0.1/19300) 2>/dev/null; }

# ensure_draw_service SERVICE WORK [OPTION...]
# Keeps a service already listening there; else starts SERVICE with a fresh
# data file in WORK and the further options, and waits for it. Sets
# service_pid (empty when one was there already). False, with nothing left
# running, when it did not come up.
ensure_draw_service() {
    service_pid=""
    service_listening && return 0
    "$1" --listen 127.0.0.1:19300 --data "$2/draws.db" "${@:3}" >"$2/service.log" 2>&1 &
    service_pid=$!
    for _ in $(seq 1 200); do
        service_listening && return 0
        sleep 0.1
    done
    stop_processes "$service_pid"
    service_pid=""
    return 1
}

# start_xvfb WIDTHxHEIGHT WORK
# Xvfb picks a free display itself and writes its number: a guessed number may
# be taken by a server whose socket is not visible here, and two runs at once
# never race for one. -noreset: a server that resets when its last client
# leaves refuses a client that connects meanwhile. Sets xvfb_pid and
# xvfb_display (":N"); false, with nothing left running, when it did not
# come up.
start_xvfb() {
    local number=""
    : >"$2/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$2/display" >"$2/xvfb.log" 2>&1 &
    xvfb_pid=$!
    xvfb_display=""
    for _ in $(seq 1 200); do
        # The number is whole once its line has ended.
        [ "$(wc -l <"$2/display")" -ge 1 ] && number=$(tr -d '[:space:]' <"$2/display")
        if [ -n "$number" ] && [ -e "/tmp/.X11-unix/X$number" ]; then
            xvfb_display=":$number"
            return 0
        fi
        sleep 0.1
    done
    stop_processes "$xvfb_pid"
    xvfb_pid=""
    return 1
}

# main_window PID TRIES [PAUSE]
# Prints the id of the client's visible main window once it shows, asking up
# to TRIES times PAUSE (default 0.1) seconds apart; nothing when the client
# ended or the tries ran out. The status window (300 wide) comes first;
# windows narrower than MIN_WIDTH (default 600) are passed over.
main_window() {
    local id width
    for _ in $(seq 1 "$2"); do
        kill -0 "$1" 2>/dev/null || return 0
        for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
            # The status window may be gone between the search and this question.
            width=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p' || true)
            if [ -n "$width" ] && [ "$width" -ge "${MIN_WIDTH:-600}" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep "${3:-0.1}"
    done
}

# descendants PID: every process below PID, one a line.
descendants() {
    local p
    for p in $(pgrep -P "$1" || true); do
        echo "$p"
        descendants "$p"
    done
}

# stop_processes PID...: each ended and waited for, the last given first.
stop_processes() {
    local i
    for ((i = $#; i >= 1; i--)); do
        kill "${!i}" 2>/dev/null || true
        wait "${!i}" 2>/dev/null || true
    done
}
