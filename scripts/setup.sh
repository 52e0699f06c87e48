#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it only calls apt-get when
# something is missing.
#   scripts/setup.sh          everything: the build, the tools, the tests and the benchmarks
#   scripts/setup.sh --main   only what building and installing the plug-in and its host tool need
set -euo pipefail

# Building every target (configuring the project needs the test and tool libraries too).
packages=(
    build-essential cmake ninja-build ccache pkg-config git dpkg-dev
    juce-modules-source
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libfreetype-dev libfontconfig-dev libgl-dev
    libgtest-dev libbenchmark-dev libebur128-dev
    fonts-roboto-unhinted
    liblilv-dev lv2-dev libsndfile1-dev
    # The Debian package (scripts/package.sh): dpkg-buildpackage with debhelper.
    debhelper
)

if [ "${1:-}" != "--main" ]; then
    packages+=(
        # Sanitizer and fuzzing builds, the virtual display for the editor tests, the emulated
        # processor without AVX the engine's tests also run on.
        clang libclang-rt-14-dev
        xvfb x11-utils
        # Real input on the virtual display: XTest in the editor tests, xdotool for the hosts.
        libxtst-dev xdotool
        qemu-user
        # Independent hosts for the format checks: the lilv tools for LV2, Ardour's VST3
        # scanner and headless session runner for both formats.
        lilv-utils ardour
        # Ardour's GUI under the virtual display: a window manager for it, and screenshots.
        openbox imagemagick
        # lv2_validate (from lv2-dev) checks the description with sordi's sord_validate.
        sordi
        # The LV2 hosts Debian builds without VST3, where the LV2 is the plug-in for their users.
        audacity qtractor
        # The peers the benchmarks measure against, and the real LV2 host (on JACK's dummy
        # backend, with a player for the demo loop) the open editor is measured in; Qt's X11
        # extras let jalv.qt5 embed X11 editors beside Calf's GTK 2 one.
        zam-plugins calf-plugins lsp-plugins-lv2 jalv jackd2 sndfile-tools libqt5x11extras5
        # llvm-mca with a model of the Cortex-A76's core, for the ARM estimates of the benchmarks.
        llvm-19
        # x42 darc, whose inline display the strip's display is measured against.
        x42-plugins
        # Checking the Debian package: lintian, and hardening-check from devscripts.
        lintian devscripts
    )
    # The aarch64 cross build (scripts/cross-build.sh) and its arm64 package, from an x86-64
    # machine: the cross toolchain and the target's libraries, multiarch beside this machine's.
    if [ "$(dpkg --print-architecture)" = amd64 ]; then
        packages+=(
            crossbuild-essential-arm64
            libasound2-dev:arm64 libx11-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64
            libxcursor-dev:arm64 libxext-dev:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64
            libgl-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64
            libflac-dev:arm64 libvorbis-dev:arm64 libogg-dev:arm64
            libgtest-dev:arm64 libebur128-dev:arm64 libsndfile1-dev:arm64 liblilv-dev:arm64
            libbenchmark-dev:arm64
        )
    fi
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    # The :arm64 packages need Debian's arm64 archive beside this machine's own.
    if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' && ! dpkg --print-foreign-architectures | grep -qx arm64; then
        $sudo_cmd dpkg --add-architecture arm64
    fi
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
