#!/usr/bin/env bash
# Draws the full editor after the demo's drum loop at scales 1, 1.5 and 2 in both themes, the
# same picture on every run (ticks driven by hand), into OUT_DIR; with a second folder, compares
# each picture with the one of the same name there. Used to show that a change to the drawing
# code leaves what the user sees as it was.
# Usage: scripts/editor-pictures.sh OUT_DIR [REFERENCE_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:?usage: editor-pictures.sh OUT_DIR [REFERENCE_DIR]}")"
reference="${2:+$(realpath "$2")}"
log="$(mktemp)"
"$root/scripts/build.sh" "$root/build" --targets snapshot > "$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$log"
mkdir -p "$out"
for theme in light dark; do
    for scale in 1 1.5 2; do
        xvfb-run -a "$root/build/tools/snapshot" "$out/editor-$theme-$scale.png" --theme "$theme" --scale "$scale" \
            --set inGain=4 --ticks 90 > /dev/null
        if [ -n "$reference" ]; then
            "$root/build/tools/snapshot" --compare "$reference/editor-$theme-$scale.png" "$out/editor-$theme-$scale.png" "$out/differences-$theme-$scale.png"
        fi
    done
done
