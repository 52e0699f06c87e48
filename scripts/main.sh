#!/usr/bin/env bash
# Sets up, builds, installs the VST3 and LV2 bundles and the Standalone application for this
# user and renders a demo drum loop through the installed VST3 bundle with the host tool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"

# Every format goes where Linux hosts look for it: VST3 in ~/.vst3, LV2 in ~/.lv2, the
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
mkdir -p "$HOME/.local/bin" "$HOME/.local/share/applications"
install -m 755 "$artefacts/Standalone/PX FET Comp" "$HOME/.local/bin/px-fet-comp"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=PX FET Comp" \
    "Comment=FET-style compressor by Pelmora Audio" "Exec=$HOME/.local/bin/px-fet-comp" \
    "Categories=AudioVideo;Audio;" > "$HOME/.local/share/applications/px-fet-comp.desktop"
echo "installed: $HOME/.local/bin/px-fet-comp (and a menu entry)"

"$root/build/tools/pxhost" inspect --plugin "$HOME/.vst3/PX FET Comp.vst3"
"$root/build/tools/pxhost" demo "$root/out" --plugin "$HOME/.vst3/PX FET Comp.vst3"
echo "demo files: $root/out/demo-drums.wav, $root/out/demo-drums-compressed.wav"
