#!/usr/bin/env bash
# Builds the plug-in and redraws the README's plots from renders through the built VST3 bundle.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
"$root/build/tools/pxplots" "$root/docs/plots"
