#!/usr/bin/env bash
# The system unit in deploy/ as systemd reads it: every directive known and
# well-formed, the program it starts there, its manual found, and the
# sandbox as tight as systemd's own rating calls "OK" (exposure below 2).
#   system_unit_test.sh DRAW_SERVICE MAN_PAGE_GZ
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
service_exe=$1
man_page=$2
command -v systemd-analyze >/dev/null || bash "$root/scripts/install-deps.sh" systemd

tmp=$(mktemp -d /tmp/draw-unit.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/man/man1"
cp "$man_page" "$tmp/man/man1/"
# The unit as installed, but starting the program just built.
sed "s|/usr/bin/draw-service|$service_exe|" "$root/deploy/draw-service.service" >"$tmp/draw-service.service"

MANPATH="$tmp/man" systemd-analyze verify "$tmp/draw-service.service"
exposure=$(systemd-analyze security --offline=true "$tmp/draw-service.service" 2>/dev/null |
    sed -n 's/.*Overall exposure level for draw-service.service: \([0-9.]*\).*/\1/p')
echo "exposure $exposure"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 2.0 else 1)" "${exposure:-99}" ||
    { echo "the unit's sandbox rates $exposure, not below 2" >&2; exit 1; }
# What it starts is a command line the program takes.
eval "args=($(sed -n 's/^ExecStart=[^ ]* //p' "$tmp/draw-service.service"))"
"$service_exe" --help >/dev/null
out=$("$service_exe" "${args[@]}" --help)
[[ $out == usage:* ]] || { echo "ExecStart's options are not the program's" >&2; exit 1; }
