#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for a bounded time on its seed corpus. Usage: scripts/fuzz.sh [SECONDS_EACH]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
# The fuzz targets live in the AddressSanitizer build (scripts/test.sh builds it first).
build="$root/build-asan"

CC=clang CXX=clang++ "$root/scripts/build-targets.sh" "$build" "StateFuzz PreferenceFuzz Lv2EntryFuzz" \
    -DPX_SANITIZE=address,undefined -DPX_FUZZ=ON "-DPX_FORMATS=VST3;LV2"

for target in StateFuzz:state PreferenceFuzz:prefs Lv2EntryFuzz:lv2; do
    name="${target%%:*}"
    corpus="$root/fuzz/corpus/${target##*:}"
    work="$build/corpus-${target##*:}"
    mkdir -p "$work"
    echo "fuzz: $name for ${seconds}s"
    log="$build/$name.log"
    if ! ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/$name" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/" "$work" "$corpus" > "$log" 2>&1; then
        grep -A30 -E "ERROR|SUMMARY" "$log" | head -60
        echo "fuzz: $name failed; the input is in $build/"
        exit 1
    fi
    grep -E "stat::number_of_executed_units" "$log" || true
done
echo "fuzz: no crash"
