#!/usr/bin/env bash
# The built client under Xvfb, in a network namespace of its own, against a
# draw service that announces the version 2<a href="file:///etc/passwd">…</a>;
# xdg-open is replaced by a logger. The box that tells of the new version is
# clicked all over and then closed with Escape: nothing may reach xdg-open,
# no updater is written, and the client goes on (or, offering the update,
# ends). The box's picture is saved.
#   hostile_version_xvfb.sh BUILD_DIR OUTPUT.png
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
out=$(realpath -m "$2")

# Its own loopback: the client's fixed port 19300 is free there whatever
# runs on this machine.
if [ -z "${HOSTILE_IN_NAMESPACE:-}" ]; then
    if ! unshare -n true 2>/dev/null; then
        echo "hostile_version: no network namespace can be made here; skipped"
        exit 77
    fi
    HOSTILE_IN_NAMESPACE=1 exec unshare -n bash "$0" "$@"
fi
ip link set lo up

. "$root/scripts/lib/desktop-session.sh"
begin_session
mkdir -p "$work/bin" "$work/client"
: >"$work/opened.log"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/opened.log" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

"$build/drawservice/draw-service" --listen 127.0.0.1:19300 --data "$work/draws.db" \
    --announce-version '2<a href="file:///etc/passwd">更新说明</a>' >"$work/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do
    service_listening && break
    sleep 0.1
done
service_listening || { echo "hostile_version: the draw service did not start" >&2; exit 1; }

start_xvfb 1280x960 "$work" || { echo "hostile_version: Xvfb did not start" >&2; exit 1; }
pids+=("$xvfb_pid")
export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

(cd "$work/client" && PATH="$work/bin:$PATH" exec "$build/app/Quorsa江苏快三平刷和值单双") &
client_pid=$!
pids+=("$client_pid")

# The box's window; taken once it has stayed a second, so it is painted.
prompt_window() {
    xdotool search --all --onlyvisible --pid "$client_pid" --name '^信息：$' 2>/dev/null | tail -1 || true
}
box=""
for _ in $(seq 1 120); do
    kill -0 "$client_pid" 2>/dev/null || break
    seen=$(prompt_window)
    sleep 1
    if [ -n "$seen" ] && [ "$seen" = "$(prompt_window)" ]; then
        box=$seen
        break
    fi
done
[ -n "$box" ] || { echo "hostile_version: no box told of the new version" >&2; exit 1; }
import -window "$box" "$out"

# A click every few pixels over the text, above the buttons, in one go
# (press and release: xdotool's click waits a tenth of a second each).
eval "$(xdotool getwindowgeometry --shell "$box")"
clicks=()
for ((y = 8; y < HEIGHT - 45; y += 4)); do
    for ((x = 8; x < WIDTH - 8; x += 6)); do
        clicks+=(mousemove "$((X + x))" "$((Y + y))" mousedown 1 mouseup 1)
    done
done
xdotool "${clicks[@]}"
# Handled after the clicks: the key that closes the box.
timeout 20 xdotool windowfocus --sync "$box" key Escape
for _ in $(seq 1 200); do
    [ -n "$(prompt_window)" ] || break
    sleep 0.1
done
[ -z "$(prompt_window)" ] || { echo "hostile_version: Escape left the box open" >&2; exit 1; }
sleep 1  # a detached xdg-open would have logged by now
if [ -s "$work/opened.log" ]; then
    echo "hostile_version: the box's text opened:" >&2
    cat "$work/opened.log" >&2
    exit 1
fi
[ ! -e "$work/client/更新器" ] || { echo "hostile_version: an updater was written" >&2; exit 1; }
echo "box picture: $out; nothing was opened"
