#!/usr/bin/env bash
# Configures a build folder for the sanitizer and fuzzing builds and builds the named targets
# (all when none are named). Usage: build-targets.sh DIR "T1 T2" [cmake args]
# These builds use -O1 with line tables: they compile in about half the time of an optimised
# build and still report file and line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; targets="$2"; shift 2
exec "$root/scripts/build.sh" "$build" --targets "$targets" \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1 -DNDEBUG" "$@"
