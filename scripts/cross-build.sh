#!/usr/bin/env bash
# Cross-builds for 64-bit ARM Linux (aarch64) with Debian's cross toolchain and :arm64 libraries
# (scripts/setup.sh installs them): the VST3 bundle (Contents/aarch64-linux), the LV2 bundle,
# whose description the built module writes under qemu-aarch64, the Standalone, the host tool
# and the unit tests. The programs run here under qemu-aarch64 (scripts/test-aarch64.sh).
# Usage: scripts/cross-build.sh [BUILD_DIR]   (default: build-aarch64/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build="${1:-$root/build-aarch64}"

mkdir -p "$build"
cmake -S "$root" --preset aarch64-linux -B "$build" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
ninja -C "$build" PXFetComp_VST3 PXFetComp_LV2 PXFetComp_Standalone px_vst3_presets pxhost px_unit_tests
