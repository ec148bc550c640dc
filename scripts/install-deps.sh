#!/usr/bin/env bash
# Installs the Debian packages this project builds and tests with, when any is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ make ccache pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    libfreetype-dev zlib1g-dev fonts-liberation
    libpng-dev
    libtinyxml-dev
    # Window, OpenGL context, input and message boxes; Mesa draws headless through EGL.
    libsdl2-dev libgl1-mesa-dri libegl1 libgl-dev libegl-dev xvfb xauth
    libjpeg62-turbo-dev
    # Lobbies and peer-to-peer packets between game processes.
    libenet-dev
    # Test-only: the image oracles that write and decode the reader fixtures.
    imagemagick python3-pil
    # The sprite-font tool rasterises DejaVu Sans Bold.
    fonts-dejavu-core
    # COLLADA documents parse over expat; assimp is the test oracle and the benchmark peer.
    libexpat1-dev assimp-utils libassimp-dev
    # Chunk maps' tile layers may be zstd-compressed, as Tiled writes them.
    libzstd-dev
    # Test-only: Tiled itself re-saves the demo maps headless (offscreen Qt) in every layer format.
    tiled
    # Playing the game by hand under Xvfb: keys sent to the window, and screenshots of it.
    xdotool x11-apps
    # Test-only: the stress runs load every core while the whole suite runs beside.
    stress-ng
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
else
    echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
    echo "install-deps: run 'apt-get install ${missing[*]}' as root, then try again." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
