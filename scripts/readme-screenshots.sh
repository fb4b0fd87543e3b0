#!/usr/bin/env bash
# Makes the README's pictures under a virtual X server, against the bundled
# draw service: resources/screenshot.png (the main window),
# resources/analysis.png (the analysis window, opened with Ctrl+T),
# resources/tray.png (the tray icon's menu, under a tray host),
# resources/board.png (the plan board with a few plans, opened with Ctrl+J) and
# resources/outage.png (the live-draw area while the draw service is gone).
#
#   scripts/readme-screenshots.sh [BUILD_DIR] [main|analysis|tray|board|outage]...
#
# BUILD_DIR (default build) holds the built client and draw service; without
# names every picture is made. Uses the service already listening on
# 127.0.0.1:19300 (the client's own address), else starts one there with a
# fresh data file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
[ $# -gt 0 ] && shift
pictures=("$@")
[ ${#pictures[@]} -gt 0 ] || pictures=(main analysis tray board outage)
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
    board)
        # The plans a player might follow, kept where the client keeps its
        # own settings (a configuration folder of the run's own).
        own="$work/config/$(basename "$client")"
        mkdir -p "$own"
        {
            echo "[planBoard]"
            i=0
            for plan in 和值单双:3:true 和值大小:1:false 独胆定1码:2:true 二不同号:1:false \
                个位定3码:1:false 百位定3码:2:false 三同号复选:3:false 一不同号:1:false; do
                i=$((i + 1))
                IFS=: read -r kind periods notify <<<"$plan"
                printf 'plans\\%d\\kind=%s\nplans\\%d\\name=%s\n' "$i" "$kind" "$i" "$kind"
                printf 'plans\\%d\\periods=%s\nplans\\%d\\notify=%s\n' "$i" "$periods" "$i" "$notify"
            done
            echo "plans\\size=$i"
        } >"$own/通知.ini"
        XDG_CONFIG_HOME="$work/config" WORKDIR="$work/client" OPEN_KEYS=ctrl+j WINDOW_TITLE=计划板 \
            bash "$root/scripts/screenshot.sh" "$client" "$root/resources/board.png"
        ;;
    outage)
        # Its own service in a network namespace of its own; the live-draw
        # area of the window is what the picture shows.
        bash "$root/tests/app/outage_xvfb.sh" "$build" "$work/outage.png"
        convert "$work/outage.png" -crop 545x220+0+0 +repage "$root/resources/outage.png"
        ;;
    *)
        echo "readme-screenshots: no picture called $picture (main, analysis, tray, board, outage)" >&2
        exit 2
        ;;
    esac
done
