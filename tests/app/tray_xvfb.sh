#!/usr/bin/env bash
# The built client under Xvfb as a player meets it with 关闭窗口时留在托盘
# switched on: without a tray host, closing the window ends the program; with
# one (trayer, started after the client), the icon arrives, closing hides the
# window and the program stays, a click on the icon brings the window back,
# and the icon's menu ends it with 退出 (exit code 0); started hidden, only
# the icon shows and it brings the window. Optionally saves a picture of the
# menu.
#   tray_xvfb.sh BUILD_DIR [MENU_PICTURE.png]
# Uses the service already listening on 127.0.0.1:19300 (the client's own
# address), else starts one there with a fresh data file.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
picture=${2:-}
client="$build/app/Quorsa江苏快三平刷和值单双"
service="$build/drawservice/draw-service"
. "$root/scripts/lib/desktop-session.sh"

begin_session
fail() { echo "tray test: $*" >&2; exit 1; }
for tool in Xvfb xdotool trayer import ${2:+xsetroot}; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

ensure_draw_service "$service" "$work" || fail "the draw service did not start"
[ -z "$service_pid" ] || pids+=("$service_pid")
start_xvfb 1280x960 "$work" || fail "Xvfb did not start"
pids+=("$xvfb_pid")

export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
# The client's own settings here; no sound server and no session bus, so
# nothing of the machine's session is touched.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export PULSE_SERVER="unix:$work/no-sound-server" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
settings="$XDG_CONFIG_HOME/$(basename "$client")/通知.ini"
mkdir -p "$(dirname "$settings")" "$work/client"
printf '[window]\nstayInTray=true\n' >"$settings"

# start_client NAME: starts the client; sets client_pid.
start_client() {
    (cd "$work/client" && exec "$client") >"$work/client-$1.log" 2>&1 &
    client_pid=$!
    pids+=("$client_pid")
}
# ended PID SECONDS: true once PID has ended, waiting at most SECONDS.
ended() {
    for _ in $(seq 1 $(($2 * 10))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}
# exit_code PID: of a child that has ended.
exit_code() {
    local rc=0
    wait "$1" || rc=$?
    echo "$rc"
}
# small_window PID MAX_WIDTH MIN_HEIGHT TRIES: a visible window of PID no wider
# than MAX_WIDTH and at least MIN_HEIGHT high (the tray icon, the menu).
small_window() {
    local id w h
    for _ in $(seq 1 "$4"); do
        for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
            eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=/w=/p; s/^HEIGHT=/h=/p')"
            if [ "${w:-9999}" -le "$2" ] && [ "${h:-0}" -ge "$3" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
}
# hidden PID TRIES: true once PID shows no main window.
hidden() {
    for _ in $(seq 1 "$2"); do
        [ -z "$(main_window "$1" 1)" ] && return 0
        sleep 0.1
    done
    return 1
}
close_window() { xdotool mousemove --window "$1" 986 16 click 1; }
# quit_from_menu NAME: 退出, the last row of the open menu, ends the client.
quit_from_menu() {
    local rc
    xdotool key --clearmodifiers Up Return
    ended "$client_pid" 60 || fail "$1: 退出 did not end the program"
    rc=$(exit_code "$client_pid")
    [ "$rc" = 0 ] || fail "$1: 退出 ended the program with $rc"
    echo "$1: 退出 ended the program (exit code 0)"
}

# Without a tray host the setting cannot hide the window away for ever.
start_client no-tray
window=$(main_window "$client_pid" 600)
[ -n "$window" ] || { cat "$work/client-no-tray.log" >&2; fail "no main window"; }
close_window "$window"
ended "$client_pid" 60 || fail "without a tray, closing the window did not end the program"
rc=$(exit_code "$client_pid")
[ "$rc" = 0 ] || fail "without a tray the program ended with $rc"
echo "no tray: closing the window ended the program (exit code 0)"

# The client first, then the tray host, as a session's panel may come up
# after the programs it starts: the icon must still arrive.
start_client tray
window=$(main_window "$client_pid" 600)
[ -n "$window" ] || { cat "$work/client-tray.log" >&2; fail "no main window"; }
if [ -n "$picture" ]; then
    # A desktop's colour behind the picture rather than black.
    xsetroot -solid '#3f6f9f' || fail "xsetroot failed"
fi
trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
    --transparent false --tint 0xe8e8e8 >"$work/trayer.log" 2>&1 &
pids+=("$!")
icon=$(small_window "$client_pid" 64 1 300)
[ -n "$icon" ] || fail "no tray icon in the tray host that came up after the client"

close_window "$window"
hidden "$client_pid" 300 || fail "closing did not hide the window"
# Nothing asks it to end now; it must still be there a moment later.
sleep 2
kill -0 "$client_pid" 2>/dev/null || fail "closing the window ended the program although it stays in the tray"
echo "tray: closing hid the window, the program runs on"

xdotool mousemove --window "$icon" 10 10 click 1
window=$(main_window "$client_pid" 300)
[ -n "$window" ] || fail "a click on the tray icon did not bring the window back"
close_window "$window"
hidden "$client_pid" 300 || fail "closing did not hide the window the second time"

# At the icon's lower edge, so the menu opens below it and leaves it in sight.
xdotool mousemove --window "$icon" 3 24 click 3
menu=$(small_window "$client_pid" 500 150 300)
[ -n "$menu" ] || fail "the tray icon's menu did not open"
if [ -n "$picture" ]; then
    # The pointer away from the menu: no row lit, no tool tip over the rows.
    xdotool mousemove 200 600
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^\([XYWH][A-Z]*\)=/menu_\1=/p')"
    sleep 1
    left=$((menu_X > 120 ? menu_X - 120 : 0))
    import -window root -crop "$((1280 - left))x$((menu_Y + menu_HEIGHT + 24))+$left+0" "$work/menu.png"
    mkdir -p "$(dirname "$picture")"
    cp "$work/menu.png" "$picture"
    echo "picture: $picture"
fi
quit_from_menu tray

# Started hidden: only the icon shows, and it brings the window.
printf '[window]\nstayInTray=true\nstartHidden=true\n' >"$settings"
start_client hidden
icon=$(small_window "$client_pid" 64 1 600)
[ -n "$icon" ] || { cat "$work/client-hidden.log" >&2; fail "no tray icon at a hidden start"; }
# A window shown at start is mapped before the tray host embeds the icon: the
# client asks for both in one go, the icon first, the host acts after that.
[ -z "$(main_window "$client_pid" 1)" ] || fail "the window showed although it starts hidden"
xdotool mousemove --window "$icon" 10 10 click 1
[ -n "$(main_window "$client_pid" 300)" ] || fail "the tray icon did not bring the hidden window"
echo "hidden start: only the icon, which brings the window"
xdotool mousemove --window "$icon" 3 24 click 3
[ -n "$(small_window "$client_pid" 500 150 300)" ] || fail "the tray icon's menu did not open"
quit_from_menu hidden
