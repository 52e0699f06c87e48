#!/usr/bin/env bash
# Renders an hour (or the given number of minutes) of varied material through the built bundle
# with random automation. Usage: scripts/soak.sh [MINUTES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# The build's output goes to a log, shown when the build fails.
log="$(mktemp)"
"$root/scripts/build.sh" "$root/build" > "$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$log"
HOME="$root/build/test-home" "$root/build/tests/px_soak" "${1:-60}"
