#!/usr/bin/env bash
# The Debian package and the per-user install, checked as a user and their hosts meet them:
#   - scripts/package.sh makes the package with dpkg-buildpackage from debian/; lintian finds no
#     error or warning; every binary has the hardening Debian's build flags give (stack
#     protector, fortified functions, RELRO, immediate binding); the debug symbols are packaged;
#   - unpacked into a scratch root, every file is where hosts and desktops look, lilv lists the
#     plug-in and its twelve presets there and Ardour's VST3 scanner finds the bundle there;
#   - scripts/install-user.sh then scripts/uninstall-user.sh leave the home as it was, the
#     shared preference file included.
# Usage: package-test.sh BUILD_DIR SCRATCH_DIR
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch"

passed=0
failed=0
check() { # DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@" > "$scratch/last.log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        sed 's/^/    /' "$scratch/last.log" | head -40
    fi
}

check "the package is made" "$root/scripts/package.sh" "$scratch/out"
package="$(ls "$scratch"/out/px-fet-comp_*_*.deb 2>/dev/null | grep -v dbgsym | head -1)"
check "the debug symbols are packaged" bash -c "ls '$scratch'/out/px-fet-comp-dbgsym_*_*.deb"
check "lintian reports no error or warning" lintian --fail-on error,warning "$package"

unpacked="$scratch/root"
check "the package unpacks" dpkg-deb -x "$package" "$unpacked"
for path in \
    "usr/lib/vst3/PX FET Comp.vst3/Contents/x86_64-linux/PX FET Comp.so" \
    "usr/lib/lv2/PX FET Comp.lv2/manifest.ttl" \
    "usr/lib/lv2/PX FET Comp.lv2/presets.ttl" \
    "usr/lib/lv2/PX FET Comp.lv2/libPX FET Comp.so" \
    "usr/bin/px-fet-comp" \
    "usr/share/applications/px-fet-comp.desktop" \
    "usr/share/icons/hicolor/scalable/apps/px-fet-comp.svg" \
    "usr/share/man/man1/px-fet-comp.1.gz" \
    "usr/share/doc/px-fet-comp/copyright" \
    "usr/share/doc/px-fet-comp/changelog.gz" \
    "usr/share/doc/px-fet-comp/README.md.gz"; do
    check "installs $path" test -f "$unpacked/$path"
done
check "the Standalone is executable" test -x "$unpacked/usr/bin/px-fet-comp"
# Control-flow protection is not asked for: Debian's own builds of ZamCompX2 and jalv lack it
# too (hardening-check: "no, not found"), though the build flags ask for it.
check "every binary is hardened" hardening-check --nocfprotection \
    "$unpacked/usr/lib/vst3/PX FET Comp.vst3/Contents/x86_64-linux/PX FET Comp.so" \
    "$unpacked/usr/lib/lv2/PX FET Comp.lv2/libPX FET Comp.so" "$unpacked/usr/bin/px-fet-comp"
check "twelve VST3 presets in the shared preset folder" \
    test "$(ls "$unpacked/usr/share/vst3/presets/Pelmora Audio/PX FET Comp/"*.vstpreset | wc -l)" -eq 12
check "the package's fields" bash -c "dpkg-deb -f '$package' Section Architecture Depends | grep -q '^Section: sound' \
    && dpkg-deb -f '$package' Depends | grep -q libc6"

# The hosts, looking only in the unpacked root.
uri="https://pelmora.audio/plugins/px-fet-comp"
check "lilv lists the plug-in" bash -c "LV2_PATH='$unpacked/usr/lib/lv2' lv2ls | grep -qx '$uri'"
check "lilv lists its twelve presets" bash -c "LV2_PATH='$unpacked/usr/lib/lv2' lv2info '$uri' \
    | awk '/Presets:/ { listing = 1; next } /^\$/ { listing = 0 } listing' | wc -l | grep -qx 12"
check "Ardour's VST3 scanner finds the bundle" bash -c "HOME='$scratch/ardour-home' LD_LIBRARY_PATH=/usr/lib/ardour7 \
    timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -v -f '$unpacked/usr/lib/vst3/PX FET Comp.vst3' | grep -q 'name=\"PX FET Comp\"'"

# The per-user install and its removal, in a scratch home that holds the shared preference file.
home="$scratch/home"
mkdir -p "$home/Quillmere"
echo '<PROPERTIES><VALUE name="scale" val="1.5"/></PROPERTIES>' > "$home/Quillmere/Plugins.settings"
before="$(cd "$home" && find . -type f | sort)"
check "the per-user install" env HOME="$home" "$root/scripts/install-user.sh" "$build"
check "installs the user's VST3, its presets, LV2 and Standalone" bash -c "cd '$home' && test -d '.vst3/PX FET Comp.vst3' \
    && test \$(ls '.vst3/presets/Pelmora Audio/PX FET Comp' | wc -l) -eq 12 && test -d '.lv2/PX FET Comp.lv2' \
    && test -x .local/bin/px-fet-comp && test -f .local/share/applications/px-fet-comp.desktop"
check "the per-user removal" env HOME="$home" "$root/scripts/uninstall-user.sh"
after="$(cd "$home" && find . -type f | sort)"
check "removal leaves exactly the files that were there before" test "$before" = "$after"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
