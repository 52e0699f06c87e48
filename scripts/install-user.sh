#!/usr/bin/env bash
# Installs the built formats for this user, where Linux hosts look for them: VST3 in ~/.vst3
# (its presets in ~/.vst3/presets/<vendor>/<plug-in>), LV2 in ~/.lv2 (presets inside the
# bundle), the Standalone application in ~/.local/bin with a menu entry. Flatpak hosts see only
# these folders. scripts/uninstall-user.sh takes exactly these away again.
# Usage: scripts/install-user.sh [BUILD_DIR]   (after the Release build, as scripts/main.sh does)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
artefacts="$build/PXFetComp_artefacts/Release"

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
# A factory preset renamed since an earlier release ("&" reads as a menu mnemonic in hosts)
# would otherwise stay beside its new name. Hosts keep user presets in the same folder, so only
# that file goes.
rm -f "$presets/Kick & Snare Bite.vstpreset"
cp "$build/presets/VST3/"*.vstpreset "$presets/"
echo "installed: $presets ($(ls "$presets" | wc -l) presets)"
mkdir -p "$HOME/.local/bin" "$HOME/.local/share/applications"
install -m 755 "$artefacts/Standalone/PX FET Comp" "$HOME/.local/bin/px-fet-comp"
sed "s|^Exec=.*|Exec=$HOME/.local/bin/px-fet-comp|; /^Icon=/d" "$root/packaging/px-fet-comp.desktop" \
    > "$HOME/.local/share/applications/px-fet-comp.desktop"
echo "installed: $HOME/.local/bin/px-fet-comp (and a menu entry)"
