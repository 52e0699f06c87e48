#!/usr/bin/env bash
# Installs every Debian package that the build, the tools, the tests and the benchmarks need.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libfreetype-dev libfontconfig-dev libgl-dev
    libgtest-dev libbenchmark-dev libebur128-dev
    clang libclang-rt-14-dev
    xvfb x11-utils
    fonts-roboto-unhinted
    # Independent hosts for the format checks: the lilv stack (and libsndfile for our small
    # lilv host) for LV2, Ardour's VST3 scanner and headless session runner for VST3.
    lilv-utils liblilv-dev lv2-dev libsndfile1-dev ardour
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
