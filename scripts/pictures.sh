#!/usr/bin/env bash
# Redraws the editor pictures in the README (docs/editor-light.png, docs/editor-dark.png): the
# demo's drum loop through the plug-in at In +2 dB with gain match on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build" --targets snapshot > /dev/null
for theme in light dark; do
    xvfb-run -a "$root/build/tools/snapshot" "$root/docs/editor-$theme.png" --theme "$theme" \
        --set inGain=2 --set gainMatch=1
done
