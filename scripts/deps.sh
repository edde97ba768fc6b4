#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config clang-format clang-tidy clang libclang-rt-14-dev llvm
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev
    libgl-dev libegl-dev libgl1-mesa-dri libx11-dev libxext-dev
    libmpv-dev libpulse-dev pulseaudio pulseaudio-utils
    fonts-ipafont-gothic
    ffmpeg mpv xvfb xauth openbox xdotool x11-utils imagemagick hyperfine time
    dbus-daemon playerctl openssl ca-certificates python3
    dpkg-dev appstream desktop-file-utils lintian
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
