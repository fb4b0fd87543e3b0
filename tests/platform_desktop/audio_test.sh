#!/usr/bin/env bash
# The program's three sounds and its spoken announcement, played for real into
# the null sink of a PulseAudio server started here, recorded from the sink's
# monitor and measured: two seconds of silence played the same way measures as
# silence, and each of ours as sound.
#   audio_test.sh DESKTOP_PROBE
set -euo pipefail
probe=$(realpath "$1")
work=$(mktemp -d)
pulse_pid=""
cleanup() {
    # speech-dispatcher was started for the probe (autospawn) and runs on alone.
    local spd
    spd=$(cat "$work/run/speech-dispatcher/pid/speech-dispatcher.pid" 2>/dev/null || true)
    [ -n "$spd" ] && kill "$spd" 2>/dev/null || true
    if [ -n "$pulse_pid" ]; then
        kill "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "audio test: $*" >&2; exit 1; }

for tool in pulseaudio pactl parec paplay sox speech-dispatcher; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# Everything of this run in its own folders, away from any session's server.
mkdir -p "$work/home" "$work/run" "$work/config"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
export PULSE_SERVER="unix:$work/pulse.sock"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
    -L "module-null-sink sink_name=capture" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 1 300); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$pulse_pid" 2>/dev/null || { cat "$work/pulse.log" >&2; fail "the sound server ended"; }
    sleep 0.1
done
pactl info >/dev/null 2>&1 || fail "the sound server did not come up"
[ "$(pactl get-default-sink)" = capture ] || fail "the null sink is not the default sink"

# record NAME CMD...: the sink's monitor while CMD runs, into NAME.raw.
record() {
    local name=$1 rec rc=0
    shift
    parec -d capture.monitor --format=s16le --rate=22050 --channels=1 --raw >"$work/$name.raw" &
    rec=$!
    # The recording is on once its stream is there.
    for _ in $(seq 1 300); do
        [ -n "$(pactl list short source-outputs)" ] && break
        sleep 0.05
    done
    [ -n "$(pactl list short source-outputs)" ] || fail "the recorder did not connect"
    "$@" >"$work/$name.log" 2>&1 || rc=$?
    # The tail of a sound leaves the sink a moment after the player is done.
    sleep 0.5
    kill -INT "$rec"
    wait "$rec" 2>/dev/null || true
    return "$rc"
}
stat() { sox -t raw -r 22050 -e signed -b 16 -c 1 "$work/$1.raw" -n stat 2>&1 | sed -n "s/^$2: *//p"; }
rms() { stat "$1" 'RMS *amplitude'; }
loud() { awk -v v="$1" 'BEGIN { exit !(v > 0.005) }'; }

# The sink carries data only while something plays: the control is two seconds
# of silence, which must come through (most of it) and measure as silence.
sox -n -r 22050 -b 16 -c 1 "$work/silence.wav" trim 0 2
record quiet paplay "$work/silence.wav" || fail "playing silence failed"
quiet=$(rms quiet)
length=$(stat quiet 'Length (seconds)')
echo "two seconds of silence: RMS $quiet over ${length}s"
awk -v v="$length" 'BEGIN { exit !(v >= 1) }' || fail "the silence did not come through (${length}s recorded)"
loud "$quiet" && fail "silence measured as sound (RMS $quiet)"

for sound in draw hit miss; do
    record "$sound" "$probe" sound "$sound" || { cat "$work/$sound.log" >&2; fail "playing $sound failed"; }
    level=$(rms "$sound")
    echo "sound $sound: RMS $level"
    loud "$level" || fail "the $sound sound left the recording silent (RMS $level)"
done

record speech "$probe" say "第047期，2，3，4，和值9，单，计划中" ||
    { cat "$work/speech.log" >&2; cat "$work/run/speech-dispatcher/log/"*.log >&2 2>/dev/null || true; fail "speaking failed"; }
cat "$work/speech.log"
level=$(rms speech)
seconds=$(stat speech 'Length (seconds)')
echo "speech: RMS $level over ${seconds}s"
loud "$level" || fail "the announcement left the recording silent (RMS $level)"
echo "audio test passed"
