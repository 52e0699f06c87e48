#!/usr/bin/env bash
# Runs every test: sets up, builds, and runs the whole suite under a virtual X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"

cd "$root/build"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure
