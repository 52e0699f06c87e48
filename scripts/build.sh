#!/usr/bin/env bash
# Configures and builds the plug-in, the host tool, the tests and the benchmark (Release).
# Usage: scripts/build.sh [BUILD_DIR] [--targets "T1 T2"] [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# ccache: share compiled objects between clones of the repository on this machine.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build="${1:-$root/build}"
shift || true
targets=""
if [ "${1:-}" = "--targets" ]; then
    targets="$2"
    shift 2
fi

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
# shellcheck disable=SC2086
ninja -C "$build" $targets
