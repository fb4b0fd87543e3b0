#!/usr/bin/env bash
# Memory of the desktop client and its web-engine helper processes, under a
# private Xvfb display against the bundled draw service on loopback, a while
# after start-up (window shown with the plan filled).
#   memory.sh [BUILD_DIR | CLIENT_EXECUTABLE]   (default build)
#   SETTLE_SECONDS=20 (time after the window appears), RUNS=1
#   WEB_PANEL=on|off: the client's 显示网页面板 switch, in settings of the run's
#   own (unset: the user's settings are used)
# With RUNS above 1 the medians over the runs follow: per kind of process
# (their PSS summed within a run) and of the total.
# Per process: PSS, RSS and USS (private pages) from /proc/PID/smaps_rollup,
# and their sums over the client and all its descendants. PSS counts a page
# shared by n processes as 1/n in each, so the sum counts a page shared among
# ours once; but other programs mapping the same libraries (another client,
# another web-engine program) lower it too, so compare on a quiet machine or
# look at USS, which no other process changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/desktop-session.sh"
target=$(realpath "${1:-$root/build}")
if [ -d "$target" ]; then
    client="$target/app/Quorsa江苏快三平刷和值单双"
    service="$target/drawservice/draw-service"
else
    client=$target
    service=${DRAW_SERVICE:-$root/build/drawservice/draw-service}
fi
settle=${SETTLE_SECONDS:-20}
runs=${RUNS:-1}
for f in "$client" "$service"; do
    [ -x "$f" ] || { echo "memory.sh: $f is not built" >&2; exit 1; }
done

begin_session

start_xvfb 1100x820 "$work" || { echo "memory.sh: Xvfb did not start" >&2; exit 1; }
pids+=("$xvfb_pid")
export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

ensure_draw_service "$service" "$work" || { echo "memory.sh: the draw service did not start" >&2; exit 1; }
[ -z "$service_pid" ] || pids+=("$service_pid")
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
mkdir -p "$work/client"
case "${WEB_PANEL:-}" in
    on | off)
        export XDG_CONFIG_HOME="$work/config"
        mkdir -p "$XDG_CONFIG_HOME/$(basename "$client")"
        printf '[window]\nwebPanel=%s\n' "$([ "$WEB_PANEL" = on ] && echo true || echo false)" \
            >"$XDG_CONFIG_HOME/$(basename "$client")/通知.ini"
        ;;
    "") ;;
    *) echo "memory.sh: WEB_PANEL is on or off" >&2; exit 2 ;;
esac

mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
rollup() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
type_of() { tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | sed -n 's/^--type=//p' | head -1; }
# A renderer forked by the zygote keeps the zygote's command line.
role() {
    local type parent
    type=$(type_of "$1")
    parent=$(awk '/^PPid:/ {print $2}' "/proc/$1/status" 2>/dev/null)
    if [ "$1" = "$2" ]; then
        echo client
    elif [ "$type" = zygote ] && [ "$(type_of "$parent")" = zygote ]; then
        echo renderer
    elif [ -n "$type" ]; then
        echo "$type"
    else
        cat "/proc/$1/comm"
    fi
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for run in $(seq 1 "$runs"); do
    (cd "$work/client" && exec "$client") >>"$work/client.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    window=$(main_window "$pid" 600)
    [ -n "$window" ] || { echo "memory.sh: no window" >&2; cat "$work/client.log" >&2; exit 1; }
    sleep "$settle"
    total_pss=0
    total_rss=0
    total_uss=0
    echo "run $run, ${settle}s after the window appeared:"
    for p in "$pid" $(descendants "$pid"); do
        pss=$(rollup "$p" Pss)
        rss=$(rollup "$p" Rss)
        uss=$(($(rollup "$p" Private_Clean) + $(rollup "$p" Private_Dirty)))
        total_pss=$((total_pss + pss))
        total_rss=$((total_rss + rss))
        total_uss=$((total_uss + uss))
        kind=$(role "$p" "$pid")
        printf '  %-8s %-10s pss_mib %7.1f  rss_mib %7.1f  uss_mib %7.1f\n' "$p" "$kind" \
            "$(mib "$pss")" "$(mib "$rss")" "$(mib "$uss")"
        echo "$run $kind $pss" >>"$work/pss"
    done
    printf '  total pss_mib %.1f  (rss summed %.1f, uss summed %.1f)\n' \
        "$(mib "$total_pss")" "$(mib "$total_rss")" "$(mib "$total_uss")"
    echo "$run total $total_pss" >>"$work/pss"
    if [ "$(id -u)" -eq 0 ]; then
        echo "  group resident, each page once: $(python3 "$root/bench/app/group_footprint.py" \
            "$pid" $(descendants "$pid")) MiB"
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
if [ "$runs" -gt 1 ]; then
    echo "medians over $runs runs (PSS, MiB; a kind's processes summed within a run, 0 in a run without it):"
    for kind in $(cut -d' ' -f2 "$work/pss" | sort -u); do
        m=$(for r in $(seq 1 "$runs"); do
            awk -v r="$r" -v k="$kind" '$1 == r && $2 == k {s += $3} END {print s + 0}' "$work/pss"
        done | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}')
        printf '  %-10s %7.1f\n' "$kind" "$(mib "$m")"
    done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
