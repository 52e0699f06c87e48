#!/usr/bin/env bash
# Sets up, builds the plug-in in every format with its factory presets and the host tool,
# installs them for this user and renders a demo drum loop through the installed VST3 bundle.
# (scripts/test.sh builds and runs everything else.)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh" --main
"$root/scripts/build.sh" "$root/build" --targets "PXFetComp_VST3 PXFetComp_LV2 PXFetComp_Standalone pxhost px_vst3_presets"

# Every format goes where Linux hosts look for it, for this user.
"$root/scripts/install-user.sh" "$root/build"

"$root/build/tools/pxhost" inspect --plugin "$HOME/.vst3/PX FET Comp.vst3"
"$root/build/tools/pxhost" demo "$root/out" --plugin "$HOME/.vst3/PX FET Comp.vst3"
