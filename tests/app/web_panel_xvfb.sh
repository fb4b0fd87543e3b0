#!/usr/bin/env bash
# The built client under Xvfb twice at once, as two players would run it: one
# with 显示网页面板 switched off, one with it on (the default). The one with the
# panel on maps the web engine's library and starts its helper processes; by
# the time it has, the one with the panel off must have done neither: no
# QtWebEngineProcess below it, no web engine library in its memory.
# Optionally saves both windows as pictures.
#   web_panel_xvfb.sh BUILD_DIR [PICTURE_DIR]
# Uses the service already listening on 127.0.0.1:19300 (the client's own
# address), else starts one there with a fresh data file.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
pictures=${2:-}
client="$build/app/Quorsa江苏快三平刷和值单双"
service="$build/drawservice/draw-service"
. "$root/scripts/lib/desktop-session.sh"

begin_session
fail() { echo "web panel test: $*" >&2; exit 1; }
for tool in Xvfb xdotool ${pictures:+import}; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -f "$build/app/quorsa-web-panel.so" ] || fail "the web panel's module is not built"

ensure_draw_service "$service" "$work" || fail "the draw service did not start"
[ -z "$service_pid" ] || pids+=("$service_pid")
start_xvfb 1280x960 "$work" || fail "Xvfb did not start"
pids+=("$xvfb_pid")
export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
# No session bus and no sound server: nothing of the machine's session is touched.
export PULSE_SERVER="unix:$work/no-sound-server" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

# start_client NAME PANEL: a client with its own settings, 显示网页面板 = PANEL;
# prints its PID.
start_client() {
    local home="$work/$1"
    mkdir -p "$home/config/$(basename "$client")" "$home/client"
    printf '[window]\nwebPanel=%s\n' "$2" >"$home/config/$(basename "$client")/通知.ini"
    (cd "$home/client" && XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        XDG_DATA_HOME="$home/data" exec "$client") >"$work/$1.log" 2>&1 &
    echo $!
}
# The web engine's helpers below PID (their command name is cut to 15 characters).
engine_helpers() {
    local p
    for p in $(descendants "$1"); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = QtWebEngineProc ] && echo "$p"
    done
    return 0
}
engine_mapped() { grep -q 'libQt6WebEngine' "/proc/$1/maps" 2>/dev/null; }

off=$(start_client off false)
pids+=("$off")
off_window=$(main_window "$off" 1200)
[ -n "$off_window" ] || { cat "$work/off.log" >&2; fail "no main window with the panel off"; }
if [ -n "$pictures" ]; then
    # Before the second window covers it. The pause only lets it paint.
    mkdir -p "$pictures"
    sleep 2
    import -window "$off_window" "$pictures/web_panel_off.png"
fi

on=$(start_client on true)
pids+=("$on")
on_window=$(main_window "$on" 1200)
[ -n "$on_window" ] || { cat "$work/on.log" >&2; fail "no main window with the panel on"; }
for _ in $(seq 1 1800); do
    [ -n "$(engine_helpers "$on")" ] && engine_mapped "$on" && break
    sleep 0.1
done
[ -n "$(engine_helpers "$on")" ] || { cat "$work/on.log" >&2; fail "the panel on started no web engine helper"; }
engine_mapped "$on" || fail "the panel on, yet the web engine's library is not mapped"
echo "panel on: web engine mapped, helpers $(engine_helpers "$on" | tr '\n' ' ')"

# Meanwhile the client with the panel off has had every chance to start one.
kill -0 "$off" 2>/dev/null || { cat "$work/off.log" >&2; fail "the client with the panel off ended"; }
helpers=$(engine_helpers "$off")
[ -z "$helpers" ] || fail "the panel off, yet web engine helpers run: $helpers"
if engine_mapped "$off"; then
    fail "the panel off, yet the web engine's library is mapped: $(grep -o '/[^ ]*libQt6WebEngine[^ ]*' "/proc/$off/maps" | sort -u | tr '\n' ' ')"
fi
echo "panel off: no web engine helper, the web engine's library not mapped"

if [ -n "$pictures" ]; then
    sleep 2
    import -window "$on_window" "$pictures/web_panel_on.png"
    echo "pictures: $pictures/web_panel_off.png $pictures/web_panel_on.png"
fi
