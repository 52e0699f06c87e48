#!/usr/bin/env bash
# Configures a build folder for the sanitizer and fuzzing builds and builds the named targets
# (all when none are named). Usage: build-targets.sh DIR "T1 T2" [cmake args]
# These builds use -O1 with line tables: they compile in about half the time of an optimised
# build and still report file and line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# ccache: share compiled objects between clones of the repository on this machine.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build="$1"; targets="$2"; shift 2
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1 -DNDEBUG" "$@" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
# shellcheck disable=SC2086
ninja -C "$build" $targets
