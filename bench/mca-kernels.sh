#!/usr/bin/env bash
# The oversampled saturator's cost on ARM cores, estimated: the aarch64 build of the baseline
# kernels (Debian's cross compiler, the engine's flags) read by llvm-mca for the Cortex-A72
# (Raspberry Pi 4; LLVM schedules it with its Cortex-A57 model) and the Cortex-A76 (Raspberry
# Pi 5; LLVM has no model of its own for it and its server sibling, the Neoverse N1, stands in).
# Cycles per base sample at 44.1 or 48 kHz (four times oversampled): the one-loop kernel, and
# its form for the wet lanes alone (while nothing takes the dry ones: mix at 100 %, delta off),
# against the kernels it replaced on this path, which still run at 88.2 and 96 kHz (the
# doublings up, the saturator on the frames, the doublings down, one after the other). Each
# figure is the sum of the loops' cycles per iteration, one base sample each; loops of fewer
# than 16 instructions (a silent stretch's copy) are left out, the rare paths inside a loop
# (a far pair of curve inputs) are counted in, so the figures are upper estimates.
# Usage: bench/mca-kernels.sh [GIT_REVISION]   (default: the working tree)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mca="$(command -v llvm-mca-19 || echo /usr/lib/llvm-19/bin/llvm-mca)"
[ -x "$mca" ] || { echo "mca-kernels: llvm-mca 19 is not installed (Debian's llvm-19; scripts/setup.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source_root="$root"
if [ $# -gt 0 ]; then
    git -C "$root" archive "$1" processor family | tar -x -C "$work"
    source_root="$work"
fi
kernel="$(cd "$source_root" && find processor -name OversamplingKernelsBaseline.cpp | head -1)"
aarch64-linux-gnu-g++ -std=c++17 -O3 -DNDEBUG -ffp-contract=off -Wno-psabi -I"$source_root" -S \
    -o "$work/kernels.s" "$source_root/$kernel"

sum_loops() { # FUNCTION CPU: the function's loops of 16 instructions or more, summed
    LLVM_MCA="$mca" python3 "$root/bench/mca-loops.py" "$work/kernels.s" "$1" "$2" \
        | awk -F '\t' '{ split ($2, n, " "); split ($3, c, " "); if (n[1] >= 16) total += c[1] } END { printf "%.0f", total }'
}
printf '| core (llvm-mca model) | one loop, single precision | the same, wet lanes alone | in turn, double precision |\n|---|---|---|---|\n'
for core in "Cortex-A72 (cortex-a72):cortex-a72" "Cortex-A76 (neoverse-n1):neoverse-n1"; do
    name="${core%%:*}" cpu="${core##*:}"
    one="$(sum_loops 'saturateTwice(' "$cpu")"
    wet="$(sum_loops 'saturateTwiceWet(' "$cpu")"
    turn=0
    for f in 'upTwiceLoop<3>' 'saturateLoop<4>' 'downTwiceLoop<3>'; do turn=$((turn + $(sum_loops "$f" "$cpu"))); done
    # grep reads to the end: with -q it would stop at the first match, and under pipefail
    # c++filt's broken pipe would fail the test.
    c++filt < "$work/kernels.s" | grep 'saturateTwice(.*:$' > /dev/null || one="none on this path"
    [ "$one" = "none on this path" ] || one="$one cycles"
    [ "$wet" != 0 ] && wet="$wet cycles" || wet="none on this path"
    echo "| $name | $one | $wet | $turn cycles |"
done
