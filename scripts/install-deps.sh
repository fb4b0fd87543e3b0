#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, or
# only the packages named as arguments.
# Idempotent: asks apt only for what is missing, and updates its lists once at most.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang libclang-rt-dev
    qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-webengine-dev qt6-charts-dev libgl-dev
    qt6-multimedia-dev qt6-speech-dev qt6-speech-speechd-plugin sox qt6-translations-l10n
    nlohmann-json3-dev libcpp-httplib-dev libmicrohttpd-dev libsqlite3-dev libssl-dev zlib1g-dev
    libpq-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-apps x11-utils x11-xserver-utils imagemagick fonts-noto-cjk
    postgresql nginx-light curl
    dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin iproute2
    xdg-utils ccache openssl
    dbus-daemon libglib2.0-bin speech-dispatcher speech-dispatcher-espeak-ng pulseaudio
    pulseaudio-utils trayer
)
if [ $# -gt 0 ]; then
    packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >&2
