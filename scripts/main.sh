#!/usr/bin/env bash
# Sets up, builds, installs the bundle into the user's VST3 folder and renders a demo drum loop
# through it with the host tool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"

bundle="$root/build/PXFetComp_artefacts/Release/VST3/PX FET Comp.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/PX FET Comp.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "installed: $HOME/.vst3/PX FET Comp.vst3"

"$root/build/tools/pxhost" inspect --plugin "$HOME/.vst3/PX FET Comp.vst3"
"$root/build/tools/pxhost" demo "$root/out" --plugin "$HOME/.vst3/PX FET Comp.vst3"
echo "demo files: $root/out/demo-drums.wav, $root/out/demo-drums-compressed.wav"
