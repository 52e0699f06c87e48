#!/usr/bin/env bash
# Configures a build folder and builds the named targets. Usage: build-targets.sh DIR "T1 T2" [cmake args]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# ccache: share compiled objects between clones of the repository on this machine.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build="$1"; targets="$2"; shift 2
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
# shellcheck disable=SC2086
ninja -C "$build" $targets
