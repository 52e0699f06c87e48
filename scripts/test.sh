#!/usr/bin/env bash
# Runs every test:
#   1. the unit, host-level and stress tests on a Release build, under a virtual X display;
#   2. the engine's tests on an emulated processor without AVX; the aarch64 cross build, its tests
#      and renders on an emulated aarch64 processor, and its arm64 package; then the suites built
#      with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the thread stress test built with ThreadSanitizer;
#   4. the libFuzzer targets for a bounded time each;
#   5. the soak: an hour of audio through the bundle (about a minute here; scripts/soak.sh alone).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh

step() { printf '\n=== %s\n' "$*"; }

run_suite() {
    (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure)
}

step "Release build and tests"
scripts/build.sh "$root/build"
run_suite "$root/build"

step "The engine on a processor without AVX (emulated)"
# The dispatch must pick the SSE2 kernels, the SSE true-peak interpolator and the two-lane
# loudness weighting, and those must sound and measure as the AVX ones do; a Nehalem has SSE4.2
# and no AVX or FMA, as many machines still in studios.
HOME="$root/build/test-home" qemu-x86_64 -cpu Nehalem "$root/build/tests/px_unit_tests" \
    --gtest_filter='BlockEngine.*:EngineKernels.*:KernelPath.*:Compressor.*:Colour.*:FastMath.*:MeterTap.*:KWeighting.*:IoStage.*'

step "aarch64: the cross build, tested on an emulated processor, and the arm64 package"
scripts/cross-build.sh "$root/build-aarch64"
scripts/test-aarch64.sh "$root/build" "$root/build-aarch64" "$root/out"

step "AddressSanitizer and UndefinedBehaviorSanitizer"
# One clang build holds the sanitized suites and the fuzz targets (scripts/fuzz.sh uses it).
CC=clang CXX=clang++ scripts/build-targets.sh "$root/build-asan" \
    "px_unit_tests px_stress_tests px_editor_tests px_host_tests px_lv2_tests StateFuzz PreferenceFuzz Lv2EntryFuzz" \
    -DPX_SANITIZE=address,undefined -DPX_FUZZ=ON "-DPX_FORMATS=VST3;LV2"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
run_suite "$root/build-asan"
unset ASAN_OPTIONS UBSAN_OPTIONS

step "ThreadSanitizer"
scripts/build-targets.sh "$root/build-tsan" px_stress_tests -DPX_SANITIZE=thread -DPX_FORMATS=VST3
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
    setarch "$(uname -m)" -R "$root/build-tsan/tests/px_stress_tests"

step "Fuzzing"
scripts/fuzz.sh 30

step "Soak"
HOME="$root/build/test-home" "$root/build/tests/px_soak" 60

# The closing line for CI: every stage above exits non-zero on failure.
echo "all stages passed"
