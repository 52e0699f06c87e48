#!/usr/bin/env bash
# Both kernel paths against both peers, in one run, at the block sizes hosts use: the plug-in's
# cost as a ratio of the peer's, measured side by side in the same host.
#   - VST3, against ZamCompX2 (Debian builds it for plain x86-64: its cost is the same on every
#     processor): build/bench/px_peer_bench, busy drums over a pad, interleaved rounds; the
#     plug-in's default settings and colour 0.
#   - LV2, against LSP Compressor Stereo (its own SIMD, chosen from what the processor reports):
#     the project's lilv host, the demo drum loop, default settings, interleaved rounds. Against
#     the baseline path LSP is shown a processor without AVX (build/bench/libpx_cpu_without_avx.so
#     preloaded), so that both run what a processor without AVX2 would run; against the AVX2
#     path it takes what this processor has.
# PX_KERNELS picks the plug-in's path for the whole process; the peers are not affected.
# Prints a Markdown table (the benchmark docs hold the last one).
# Usage: bench/kernel-paths.sh [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
build="$root/build"
artefacts="$build/PXFetComp_artefacts/Release"
ours_uri="https://pelmora.audio/plugins/px-fet-comp"
lsp_uri="http://lsp-plug.in/plugins/lv2/compressor_stereo"
blocks=(16 32 64 512 2048)

without_avx="$build/bench/libpx_cpu_without_avx.so"
for tool in "$build/bench/px_peer_bench" "$build/tools/px_lv2host" "$build/tools/pxhost" "$without_avx"; do
    [ -x "$tool" ] || { echo "kernel-paths: $tool is not built (scripts/build.sh)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" # a scratch preference file
mkdir -p "$HOME"
"$build/tools/pxhost" demo "$work" > /dev/null
loop="$work/demo-drums.wav"
export LV2_PATH="$artefacts/LV2:/usr/lib/lv2"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
lv2_ns() { # URI BLOCK: ns per frame inside run(), five passes of the loop
    "$build/tools/px_lv2host" render "$1" "$loop" "$work/out.wav" --block "$2" --time 5 \
        | sed -n 's/^plug-in: \([0-9.]*\) ns per frame$/\1/p'
}
lsp_ns() { # PATH BLOCK: LSP's ns per frame, on the processor the path stands for
    if [ "$1" = avx2 ]; then
        lv2_ns "$lsp_uri" "$2"
        return
    fi
    LD_PRELOAD="$without_avx" lv2_ns "$lsp_uri" "$2" 2> "$work/cpuid"
    # A peer that never asked would run what it always runs: the row would not be what it says.
    grep -q '^cpuid without AVX: [1-9][0-9]* answers$' "$work/cpuid" \
        || { echo "kernel-paths: LSP was not shown a processor without AVX: $(cat "$work/cpuid")" >&2; exit 1; }
}

declare -A cell
for path in baseline avx2; do
    for block in "${blocks[@]}"; do
        # VST3 against ZamCompX2: the bench's own medians, ours as a ratio of the peer's.
        out="$(PX_KERNELS="$path" "$build/bench/px_peer_bench" "$rounds" "$block" 2> /dev/null)"
        cell[$path,$block,zam]="$(echo "$out" | sed -n 's/^ *[0-9.]* ns\/frame *\([0-9.]*\) x peer  PX FET Comp, default settings$/\1/p')"
        cell[$path,$block,zam0]="$(echo "$out" | sed -n 's/^ *[0-9.]* ns\/frame *\([0-9.]*\) x peer  PX FET Comp, colour 0$/\1/p')"
        # LV2 against LSP Compressor Stereo, interleaved.
        : > "$work/ours"; : > "$work/lsp"
        for _ in $(seq "$rounds"); do
            PX_KERNELS="$path" lv2_ns "$ours_uri" "$block" >> "$work/ours"
            lsp_ns "$path" "$block" >> "$work/lsp"
        done
        cell[$path,$block,lsp]="$(ratio "$(median < "$work/ours")" "$(median < "$work/lsp")")"
    done
done

path_name() { [ "$1" = avx2 ] && echo "AVX2+FMA" || echo "baseline (SSE2 here, ASIMD on aarch64)"; }
printf '| path | peer, what | %s |\n' "$(printf '%s | ' "${blocks[@]/#/blocks of }" | sed 's/ | $//')"
printf '|---|---|%s\n' "$(printf -- '---|%.0s' "${blocks[@]}")"
for path in baseline avx2; do
    for what in zam zam0 lsp; do
        case "$what" in
            zam) label="ZamCompX2 (VST3), defaults" ;;
            zam0) label="ZamCompX2 (VST3), colour 0" ;;
            lsp) [ "$path" = avx2 ] && label="LSP Compressor Stereo (LV2), defaults" \
                     || label="LSP Compressor Stereo (LV2) without AVX, defaults" ;;
        esac
        row="| $(path_name "$path") | $label |"
        for block in "${blocks[@]}"; do row="$row ${cell[$path,$block,$what]}x |"; done
        echo "$row"
    done
done
