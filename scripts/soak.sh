#!/usr/bin/env bash
# Renders an hour (or the given number of minutes) of varied material through the built bundle
# with random automation. Usage: scripts/soak.sh [MINUTES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" > /dev/null
HOME="$root/build/test-home" "$root/build/tests/px_soak" "${1:-60}"
