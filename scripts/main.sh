#!/usr/bin/env bash
# Sets up, builds the plug-in in every format with its factory presets and the host tool,
# installs them for this user and renders a demo drum loop through the installed VST3 bundle.
# (scripts/test.sh builds and runs everything else.)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh" --main
"$root/scripts/build.sh" "$root/build" --targets "PXFetComp_VST3 PXFetComp_LV2 PXFetComp_Standalone pxhost px_vst3_presets"

# Every format goes where Linux hosts look for it: VST3 in ~/.vst3 (its presets in
# ~/.vst3/presets/<vendor>/<plug-in>), LV2 in ~/.lv2 (presets inside the bundle), the
# Standalone application in ~/.local/bin with a menu entry.
artefacts="$root/build/PXFetComp_artefacts/Release"
install_bundle() { # FROM TO_FOLDER
    mkdir -p "$2"
    rm -rf "${2:?}/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "installed: $2/$(basename "$1")"
}
install_bundle "$artefacts/VST3/PX FET Comp.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/PX FET Comp.lv2" "$HOME/.lv2"
presets="$HOME/.vst3/presets/Pelmora Audio/PX FET Comp"
mkdir -p "$presets"
cp "$root/build/presets/VST3/"*.vstpreset "$presets/"
echo "installed: $presets ($(ls "$presets" | wc -l) presets)"
mkdir -p "$HOME/.local/bin" "$HOME/.local/share/applications"
install -m 755 "$artefacts/Standalone/PX FET Comp" "$HOME/.local/bin/px-fet-comp"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=PX FET Comp" \
    "Comment=FET-style compressor by Pelmora Audio" "Exec=$HOME/.local/bin/px-fet-comp" \
    "Categories=AudioVideo;Audio;" > "$HOME/.local/share/applications/px-fet-comp.desktop"
echo "installed: $HOME/.local/bin/px-fet-comp (and a menu entry)"

"$root/build/tools/pxhost" inspect --plugin "$HOME/.vst3/PX FET Comp.vst3"
"$root/build/tools/pxhost" demo "$root/out" --plugin "$HOME/.vst3/PX FET Comp.vst3"
