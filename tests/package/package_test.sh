#!/usr/bin/env bash
# Builds the .deb and checks it as Debian would: lintian without errors, the
# menu entry and the AppStream metadata valid; then unpacks it into a
# temporary root and checks that its updater trusts no test key; starts that
# client under Xvfb against the unpacked draw service, which announces a new
# version: the installed client only says so (it never replaces its files),
# then shows its main window, whose title and icon are checked.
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
for needed in libqt6multimedia6 libqt6texttospeech6 libqt6dbus6 qt6-speech-speechd-plugin speech-dispatcher-espeak-ng \
    qt6-translations-l10n; do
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

# A new version signed with the tests' key, as a hostile or mistaken service
# could offer it.
client_dir="$root/usr/libexec/quorsa-plan-client"
[ -f "$client_dir/installed-copy" ] || fail "no installed-copy marker beside the client"
mkdir -p "$work/download"
printf 'new version\n' >"$work/download/quorsa-client"
"$build/updater/sign-package" "$build/test-keys/update-test-private-key.pem" \
    "$work/download/quorsa-client" "Quorsa江苏快三平刷和值单双" 9.9 || fail "sign-package failed"

# The packaged updater carries no test key: neither the tests' own nor the
# published one (their public halves' text appears in no packaged program).
for key in "$build/test-keys/update-test-public-key.pem" "$build/test-keys/published-test-public-key.pem"; do
    [ -f "$key" ] || continue
    body=$(sed -n 2p "$key")
    for program in "$client_dir/quorsa-updater" "$client_dir/quorsa-plan-client"; do
        ! grep -qF "$body" "$program" || fail "$(basename "$program") carries the key $(basename "$key")"
    done
done

# The unpacked programs: the service, then the client through its launcher.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"
# The namespace is our own: nothing else listens there.
service_listening && fail "something already listens on 127.0.0.1:19300"
ensure_draw_service "$root/usr/bin/draw-service" "$work" --announce-version 9.9 --download-dir "$work/download" ||
    { cat "$work/service.log" >&2; fail "the unpacked draw service did not start"; }
pids+=("$service_pid")

# The packaged updater, beside a stand-in program, refuses the signed release.
mkdir -p "$work/updater"
cp "$client_dir/quorsa-updater" "$work/updater/更新器"
printf 'old program\n' >"$work/updater/Quorsa江苏快三平刷和值单双"
QT_QPA_PLATFORM=offscreen "$work/updater/更新器" "Quorsa江苏快三平刷和值单双" 1.15 9.9 \
    http://127.0.0.1:19300/download/quorsa-client "Quorsa江苏快三平刷和值单双" \
    >"$work/updater.log" 2>&1 &
updater=$!
pids+=("$updater")
# It says why and waits for its OK.
for _ in $(seq 1 600); do
    grep -q '不能自动更新\|已拒绝安装' "$work/updater.log" && break
    kill -0 "$updater" 2>/dev/null || break
    sleep 0.1
done
grep -q '不能自动更新\|已拒绝安装' "$work/updater.log" || { cat "$work/updater.log" >&2; fail "the packaged updater did not refuse the release"; }
[ "$(cat "$work/updater/Quorsa江苏快三平刷和值单双")" = "old program" ] || fail "the packaged updater replaced the program"
echo "package test: the packaged updater refused: $(grep -o '不能自动更新.*\|已拒绝安装.*' "$work/updater.log" | head -1)"

start_xvfb 1280x960 "$work" || fail "Xvfb did not start"
pids+=("$xvfb_pid")
export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

"$launcher" >"$work/client.log" 2>&1 &
client=$!
pids+=("$client")
# First the notice of the new version (an information box, captioned "信息："):
# OK on it, and the client carries on to its main window.
notice=""
for _ in $(seq 1 1200); do
    kill -0 "$client" 2>/dev/null || break
    notice=$(xdotool search --onlyvisible --pid "$client" --name '^信息：$' 2>/dev/null | head -1 || true)
    [ -n "$notice" ] && break
    sleep 0.1
done
[ -n "$notice" ] || { cat "$work/client.log" >&2; fail "no notice of the new version"; }
window=""
for _ in $(seq 1 100); do
    # Only while the notice is there: Return in the main window would press its focused button.
    xdotool search --onlyvisible --pid "$client" --name '^信息：$' windowfocus --sync key Return 2>/dev/null || true
    window=$(main_window "$client" 20)
    [ -n "$window" ] && break
done
kill -0 "$client" 2>/dev/null || { cat "$work/client.log" >&2; fail "the client ended"; }
[ -n "$window" ] || { cat "$work/client.log" >&2; fail "no main window"; }

title=$(xdotool getwindowname "$window")
[ "$title" = "Quorsa江苏快三平刷和值单双" ] || fail "window title is '$title'"
icon_property=$(xprop -id "$window" _NET_WM_ICON)
grep -q 'Icon (' <<<"$icon_property" || fail "the window has no icon"
[ ! -e "$client_dir/更新器" ] || fail "the installed client wrote an updater beside itself"
# The web panel's module is found beside the installed client: the panel, on
# by default, brings the web engine.
for _ in $(seq 1 600); do
    grep -q 'libQt6WebEngineCore' "/proc/$client/maps" 2>/dev/null && break
    sleep 0.1
done
grep -q 'libQt6WebEngineCore' "/proc/$client/maps" || { cat "$work/client.log" >&2; fail "the installed client's web panel loaded no web engine"; }
[ -f "$client_dir/quorsa-web-panel.so" ] || fail "no web panel module beside the client"
# The launcher kept the settings in the user's data folder.
[ -d "$XDG_DATA_HOME/quorsa-plan-client/client" ] || fail "no settings folder"
echo "package test: window '$title' with its icon from the unpacked package"
