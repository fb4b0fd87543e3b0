#!/usr/bin/env bash
# Makes the README's pictures under a virtual X server, against the bundled
# draw service: resources/screenshot.png (the main window),
# resources/analysis.png (the analysis window, opened with Ctrl+T) and
# resources/tray.png (the tray icon's menu, under a tray host).
#
#   scripts/readme-screenshots.sh [BUILD_DIR] [main|analysis|tray]...
#
# BUILD_DIR (default build) holds the built client and draw service; without
# names both pictures are made. Uses the service already listening on
# 127.0.0.1:19300 (the client's own address), else starts one there with a
# fresh data file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
[ $# -gt 0 ] && shift
pictures=("$@")
[ ${#pictures[@]} -gt 0 ] || pictures=(main analysis tray)
client="$build/app/Quorsa江苏快三平刷和值单双"
service="$build/drawservice/draw-service"
. "$root/scripts/lib/desktop-session.sh"
for f in "$client" "$service"; do
    [ -x "$f" ] || { echo "readme-screenshots: $f is not built" >&2; exit 1; }
done

begin_session

ensure_draw_service "$service" "$work" ||
    { echo "readme-screenshots: the draw service did not start" >&2; exit 1; }
[ -z "$service_pid" ] || pids+=("$service_pid")

for picture in "${pictures[@]}"; do
    rm -rf "$work/client"
    mkdir -p "$work/client"
    case $picture in
    main)
        WORKDIR="$work/client" bash "$root/scripts/screenshot.sh" "$client" \
            "$root/resources/screenshot.png"
        ;;
    analysis)
        WORKDIR="$work/client" OPEN_KEYS=ctrl+t WINDOW_TITLE=走势分析 \
            bash "$root/scripts/screenshot.sh" "$client" "$root/resources/analysis.png"
        ;;
    tray)
        bash "$root/tests/app/tray_xvfb.sh" "$build" "$root/resources/tray.png"
        ;;
    *)
        echo "readme-screenshots: no picture called $picture (main, analysis, tray)" >&2
        exit 2
        ;;
    esac
done
