#!/usr/bin/env bash
# Removes what scripts/install-user.sh (and so scripts/main.sh) installed for this user, and
# nothing else: the shared preference file (~/Quillmere/Plugins.settings) stays, as do the
# folders that other plug-ins use. The system-wide package goes with `sudo apt remove px-fet-comp`.
set -euo pipefail

remove() { # PATH
    if [ -e "$1" ]; then
        rm -rf "${1:?}"
        echo "removed: $1"
    fi
}
remove "$HOME/.vst3/PX FET Comp.vst3"
remove "$HOME/.vst3/presets/Pelmora Audio/PX FET Comp"
rmdir "$HOME/.vst3/presets/Pelmora Audio" 2>/dev/null || true # only when no other plug-in of ours is left
remove "$HOME/.lv2/PX FET Comp.lv2"
remove "$HOME/.local/bin/px-fet-comp"
remove "$HOME/.local/share/applications/px-fet-comp.desktop"
