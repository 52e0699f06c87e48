#!/usr/bin/env bash
# Redraws the editor pictures in the README (docs/editor-light.png, docs/editor-dark.png): the
# demo's drum loop through the plug-in at In +2 dB with gain match on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The build's output goes to a log, shown when the build fails.
log="$(mktemp)"
"$root/scripts/build.sh" "$root/build" --targets snapshot > "$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$log"
for theme in light dark; do
    xvfb-run -a "$root/build/tools/snapshot" "$root/docs/editor-$theme.png" --theme "$theme" \
        --set inGain=2 --set gainMatch=1
done
