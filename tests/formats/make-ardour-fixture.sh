#!/usr/bin/env bash
# Makes the saved-session fixture of this release for one format: Ardour's session tool runs the
# workflows script up to its save (step 3) with the built bundle, and the session file, the
# plug-in state Ardour keeps beside it and what the script measured before saving are copied to
# tests/fixtures/ardour-VERSION-FORMAT/. Run it once per release, after scripts/build.sh, and
# keep the fixtures of every release. HOME is a scratch folder where the VST3 is installed and
# scanned for Ardour as the format tests do it.
# Usage: tests/formats/make-ardour-fixture.sh VERSION VST3|LV2
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
version="$1"
format="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

artefacts="$root/build/PXFetComp_artefacts/Release"
export HOME="$work/home"
mkdir -p "$HOME/.vst3"
cp -R "$artefacts/VST3/PX FET Comp.vst3" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -d '-1 hour' {} +
env LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/PX FET Comp.vst3" > /dev/null

out="$(env PX_FORMAT="$format" PX_SESSION="$work/session" PX_STOP_AFTER_SAVE=1 \
       LV2_PATH="$artefacts/LV2" \
       timeout 120 ardour7-lua "$root/tests/formats/ardour-workflows.lua" 2>&1)"
grep -q '^done$' <<< "$out" || { printf '%s\n' "$out"; exit 1; }

fixture="$root/tests/fixtures/ardour-$version-$(tr '[:upper:]' '[:lower:]' <<< "$format")"
rm -rf "$fixture"
mkdir -p "$fixture"
cp "$work/session/px.ardour" "$fixture/"
# Ardour keeps an LV2 plug-in's state in files beside the session; a VST3's is in the session file.
if [ -n "$(ls -A "$work/session/plugins" 2>/dev/null)" ]; then cp -R "$work/session/plugins" "$fixture/"; fi
grep -E '^(saved .*|level saved): ' <<< "$out" > "$fixture/saved.txt"
echo "fixture: $fixture"
ls -R "$fixture"
