#!/usr/bin/env bash
# The plug-in's cost through each format on the same material: the demo drum loop played through
# the LV2 bundle in the project's lilv host (px_lv2host) and through the VST3 bundle in its JUCE
# host (pxhost), default settings, in interleaved rounds at blocks of 512, 64 and 16. Reports
# the time spent inside the plug-in's run or process calls, ns per stereo frame (median of the
# rounds), and LV2 / VST3.
# Usage: bench/lv2-vs-vst3.sh [ROUNDS] [PASSES_PER_ROUND]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
passes="${2:-10}"
artefacts="$root/build/PXFetComp_artefacts/Release"
uri="https://pelmora.audio/plugins/px-fet-comp"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" # a scratch preference file, the same for both formats
mkdir -p "$HOME"
"$root/build/tools/pxhost" demo "$work" > /dev/null
loop="$work/demo-drums.wav"

figure() { sed -n 's/^plug-in: \([0-9.]*\) ns per frame$/\1/p'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %12s %12s %12s\n' "blocks of" "LV2 ns" "VST3 ns" "LV2 / VST3"
for block in 512 64 16; do
    : > "$work/lv2" ; : > "$work/vst3"
    for _ in $(seq "$rounds"); do
        LV2_PATH="$artefacts/LV2" "$root/build/tools/px_lv2host" render "$uri" "$loop" "$work/out.wav" \
            --block "$block" --time "$passes" | figure >> "$work/lv2"
        "$root/build/tools/pxhost" render "$loop" "$work/out.wav" --block "$block" --time "$passes" \
            --plugin "$artefacts/VST3/PX FET Comp.vst3" | figure >> "$work/vst3"
    done
    lv2="$(median < "$work/lv2")"
    vst3="$(median < "$work/vst3")"
    printf '%-10s %12s %12s %12s\n' "$block" "$lv2" "$vst3" "$(awk -v a="$lv2" -v b="$vst3" 'BEGIN { printf "%.2f", a / b }')"
done
