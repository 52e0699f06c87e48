#!/usr/bin/env bash
# The aarch64 build, tested on an emulated processor (qemu-aarch64):
#   1. the engine, DSP and state tests of the aarch64 unit-test program;
#   2. renders of the demo loop through the aarch64 host tool and VST3 bundle, compared sample for
#      sample with this machine's (the host-level test Aarch64.*, in the native build);
#   3. the LV2 bundle's description, written by the aarch64 module, matches the native one's;
#   4. the arm64 Debian package (scripts/package.sh --arch arm64) into PACKAGE_DIR: lintian finds
#      no error or warning, and it installs aarch64 binaries, hardened, where hosts look.
# Usage: scripts/test-aarch64.sh NATIVE_BUILD_DIR AARCH64_BUILD_DIR [PACKAGE_DIR]   (default: out/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native="$(cd "$1" && pwd)"
cross="$(cd "$2" && pwd)"
packages="${3:-$root/out}"
home="$cross/test-home"
rm -rf "$home"
mkdir -p "$home"

# The emulated unit tests take one core for a few minutes: they run beside the rest, and their
# report comes at the end.
echo "aarch64 unit tests (emulated), in the background"
unit_log="$cross/unit-tests.log"
HOME="$home" qemu-aarch64 "$cross/tests/px_unit_tests" --gtest_brief=1 \
    --gtest_filter='Parameters.*:State.*:Compressor.*:Colour.*:Sidechain.*:IoStage.*:MeterTap.*:KWeighting.*:Realtime.*:FastMath.*:NonFiniteAudio.*:BlockEngine.MatchesThePerSampleEngineForEverySignalAndSetting:EngineKernels.*' \
    > "$unit_log" 2>&1 &
unit_tests=$!

echo "aarch64 renders against this machine's"
HOME="$home" PX_AARCH64_BUILD="$cross" xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$native/tests/px_host_tests" --gtest_filter='Aarch64.*'

echo "aarch64 LV2 description"
bundle="PXFetComp_artefacts/Release/LV2/PX FET Comp.lv2"
for ttl in manifest.ttl dsp.ttl ui.ttl presets.ttl; do
    diff -u "$native/$bundle/$ttl" "$cross/$bundle/$ttl"
done

echo "arm64 package"
package="$("$root/scripts/package.sh" "$packages" --arch arm64)"
lintian --fail-on error,warning "$package"
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"
binaries=("$unpacked/usr/lib/vst3/PX FET Comp.vst3/Contents/aarch64-linux/PX FET Comp.so"
          "$unpacked/usr/lib/lv2/PX FET Comp.lv2/libPX FET Comp.so" "$unpacked/usr/bin/px-fet-comp")
for binary in "${binaries[@]}"; do
    LC_ALL=C readelf -h "$binary" | grep -q 'Machine: *AArch64' || { echo "not an aarch64 binary: $binary"; exit 1; }
done
test "$(ls "$unpacked/usr/lib/lv2/PX FET Comp.lv2/"*.ttl | wc -l)" -eq 4
hardening-check --nocfprotection "${binaries[@]}"

echo "aarch64 unit tests (emulated)"
unit_status=0
wait "$unit_tests" || unit_status=$?
cat "$unit_log"
[ "$unit_status" -eq 0 ]
echo "aarch64: all passed"
