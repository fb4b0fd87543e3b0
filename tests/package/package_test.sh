#!/usr/bin/env bash
# Builds the .deb and checks it as Debian would: lintian without errors, the
# menu entry and the AppStream metadata valid; then unpacks it into a
# temporary root and starts that client under Xvfb against the unpacked draw
# service, waits for its main window and checks its title and icon.
#   package_test.sh BUILD_DIR
# The service listens on the client's fixed 127.0.0.1:19300, so the run goes
# into a network namespace of its own (as root) where that address is ours.
set -euo pipefail
build=$(realpath "$1")
. "$(dirname "$0")/../../scripts/lib/desktop-session.sh"

if [ -z "${PACKAGE_TEST_ISOLATED:-}" ]; then
    if ! unshare --net true 2>/dev/null; then
        echo "package test: needs a network namespace of its own (run as root)" >&2
        exit 1
    fi
    exec env PACKAGE_TEST_ISOLATED=1 unshare --net bash "$0" "$@"
fi
ip link set lo up

begin_session
fail() { echo "package test: $*" >&2; exit 1; }

# The package.
(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -1)
[ -n "$deb" ] || fail "cpack made no .deb"
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6webenginecore6' <<<"$depends" || fail "Depends lacks the web engine: $(dpkg-deb -f "$deb" Depends)"
for needed in libqt6multimedia6 libqt6texttospeech6 libqt6dbus6 qt6-speech-speechd-plugin speech-dispatcher-espeak-ng; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# lintian: errors fail, the rest is shown.
lintian --fail-on error --allow-root --tag-display-limit 0 "$deb" || fail "lintian found errors"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop=$(find "$root/usr/share/applications" -name '*.desktop')
metainfo=$(find "$root/usr/share/metainfo" -name '*.xml')
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate: $metainfo"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
for size in 16 32 48 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "icon $png is not ${size}x${size}"
done
exec_name=$(sed -n 's/^Exec=//p' "$desktop")
launcher="$root/usr/bin/$exec_name"
[ -x "$launcher" ] || fail "the menu entry's command $exec_name is not in /usr/bin"
for program in draw-service plan-backtest; do
    [ -x "$root/usr/bin/$program" ] || fail "$program is not installed"
done
unit="$root/usr/lib/systemd/user/quorsa-draw-service.service"
[ -f "$unit" ] || fail "no user unit"
grep -q '^ExecStart=.*draw-service --listen 127.0.0.1:19300' "$unit" || fail "the user unit does not start the draw service"

# The unpacked programs: the service, then the client through its launcher.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"
# The namespace is our own: nothing else listens there.
service_listening && fail "something already listens on 127.0.0.1:19300"
ensure_draw_service "$root/usr/bin/draw-service" "$work" ||
    { cat "$work/service.log" >&2; fail "the unpacked draw service did not start"; }
pids+=("$service_pid")

start_xvfb 1280x960 "$work" || fail "Xvfb did not start"
pids+=("$xvfb_pid")
export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

"$launcher" >"$work/client.log" 2>&1 &
client=$!
pids+=("$client")
window=$(main_window "$client" 1200)
kill -0 "$client" 2>/dev/null || { cat "$work/client.log" >&2; fail "the client ended"; }
[ -n "$window" ] || { cat "$work/client.log" >&2; fail "no main window"; }

title=$(xdotool getwindowname "$window")
[ "$title" = "Quorsa江苏快三平刷和值单双" ] || fail "window title is '$title'"
icon_property=$(xprop -id "$window" _NET_WM_ICON)
grep -q 'Icon (' <<<"$icon_property" || fail "the window has no icon"
# The launcher kept the settings in the user's data folder.
[ -d "$XDG_DATA_HOME/quorsa-plan-client/client" ] || fail "no settings folder"
echo "package test: window '$title' with its icon from the unpacked package"
