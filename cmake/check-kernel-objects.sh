#!/usr/bin/env bash
# Fails the build when an engine kernel object defines code outside its own path's namespace.
# Each kernel file is built for one instruction set (the baseline; AVX2+FMA on x86-64); a function it defined for
# everyone (an inline function of a shared header emitted out of line, as a build without
# optimisation does) would be one copy among several, and the linker may keep this one for the
# whole library: AVX instructions in ordinary code, on processors that lack them.
# Usage: check-kernel-objects.sh OBJECT...   (the library's objects; the kernel files are picked)
set -euo pipefail
status=0
for object in "$@"; do
    case "$object" in
        *KernelsAvx2.cpp.o) namespace="fet::kernels::avx2Path::" ;;
        *KernelsBaseline.cpp.o) namespace="fet::kernels::baselinePath::" ;;
        *) continue ;;
    esac
    # Code symbols (global, weak, local, indirect); data such as type information may be shared.
    # The sanitizers' own module constructors (clang's asan.module_ctor, sancov...; gcc's
    # _sub_I_00099_*, at the priority it keeps for them) belong to builds that never ship. Any
    # other constructor would run this path's code at load, on every processor: it is reported.
    stray="$("${NM:-nm}" -C --defined-only "$object" | awk '$2 ~ /^[TtWwi]$/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' \
        | grep -v -F "$namespace" | grep -v -E '^(asan|tsan|msan|sancov|ubsan)\.module_|^_sub_[ID]_00099_' || true)"
    if [ -n "$stray" ]; then
        echo "check-kernel-objects: $(basename "$object") defines code outside $namespace:" >&2
        echo "$stray" | sed 's/^/  /' >&2
        status=1
    fi
done
exit "$status"
