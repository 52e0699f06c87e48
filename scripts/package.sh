#!/usr/bin/env bash
# Makes the Debian package px-fet-comp_<version>_<arch>.deb from the Release build: every format
# installed under /usr for all users of the machine (see cmake/Install.cmake for the paths).
# Usage: scripts/package.sh [OUT_DIR]   (default: out/)
# It builds only what is missing from build/ (nothing, after scripts/main.sh or the tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/out}" && cd "${1:-$root/out}" && pwd)"
build="$root/build"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$root/scripts/build.sh" "$build" --targets "PXFetComp_VST3 PXFetComp_LV2 PXFetComp_Standalone px_vst3_presets" \
    > "$log" 2>&1 || { cat "$log"; exit 1; }

version="$(sed -n 's/^project(PXFetComp VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"
work="$(mktemp -d)"
trap 'rm -f "$log"; rm -rf "$work"' EXIT
stage="$work/px-fet-comp"

DESTDIR="$stage" cmake --install "$build" --prefix /usr > "$log" 2>&1 || { cat "$log"; exit 1; }

# What a Debian package carries besides: no debug symbols, the changelog and the copyright file
# where dpkg and lintian look for them, files owned by root and readable by all.
binaries=("$stage/usr/lib/vst3/PX FET Comp.vst3/Contents/"*/*.so "$stage/usr/lib/lv2/PX FET Comp.lv2/"*.so
          "$stage/usr/bin/px-fet-comp")
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${binaries[@]}"
chmod 644 "$stage/usr/lib/vst3/PX FET Comp.vst3/Contents/"*/*.so "$stage/usr/lib/lv2/PX FET Comp.lv2/"*.so
doc="$stage/usr/share/doc/px-fet-comp"
gzip -9n -c "$root/packaging/changelog" > "$doc/changelog.gz"
gzip -9n "$doc/README.md" "$stage/usr/share/man/man1/px-fet-comp.1"
find "$stage" -type d -exec chmod 755 {} +

# The dependencies: the packages that provide the libraries the three binaries link (the X
# libraries that the framework opens at run time are named in packaging/control.in).
mkdir -p "$work/debian"
printf 'Source: px-fet-comp\n\nPackage: px-fet-comp\nArchitecture: any\n' > "$work/debian/control"
depends="$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "package: could not work out the dependencies" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
size="$(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    "$root/packaging/control.in" > "$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

package="$out/px-fet-comp_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" > "$log" 2>&1 || { cat "$log"; exit 1; }
echo "$package"
