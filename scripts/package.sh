#!/usr/bin/env bash
# Makes the Debian package px-fet-comp_<version>_<arch>.deb, with its debug symbols in
# px-fet-comp-dbgsym_<version>_<arch>.deb, the Debian way: dpkg-buildpackage from the debian/
# folder, on a copy of the sources, with Debian's hardened build flags. Every format is installed
# under /usr for all users of the machine (cmake/Install.cmake has the paths).
# Usage: scripts/package.sh [OUT_DIR] [--arch ARCH]   (default: out/, this machine's architecture)
# --arch arm64 cross-builds the aarch64 package (dpkg-buildpackage -a arm64, with the cross
# toolchain and :arm64 libraries that scripts/setup.sh installs).
# Needs the Build-Depends of debian/control (scripts/setup.sh --main, or apt-get build-dep .).
# It builds the plug-in afresh (a few minutes on two cores), apart from the development build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out_arg="$root/out"
arch="$(dpkg --print-architecture)"
while [ $# -gt 0 ]; do
    case "$1" in
        --arch) arch="$2"; shift 2 ;;
        *) out_arg="$1"; shift ;;
    esac
done
out="$(mkdir -p "$out_arg" && cd "$out_arg" && pwd)"

version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The sources as a source package holds them: no build folders, outputs or history. The package
# is built in a folder of its own, where dpkg-buildpackage leaves its results beside it.
src="$work/px-fet-comp-$version"
mkdir -p "$src"
tar -C "$root" --exclude='./build*' --exclude='./obj-*' --exclude='./out' --exclude='./.git' \
    --exclude='./debian/.debhelper' --exclude='./debian/px-fet-comp*' -cf - . | tar -C "$src" -xf -

# debhelper gives the build a home of its own; the compiler cache stays the user's.
export CCACHE_DIR="${CCACHE_DIR:-$(ccache --get-config cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")}"
export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1

log="$work/build.log"
(cd "$src" && dpkg-buildpackage -us -uc -b -a "$arch") > "$log" 2>&1 || { tail -60 "$log"; exit 1; }

for deb in "$work"/px-fet-comp_"${version}"_"${arch}".deb "$work"/px-fet-comp-dbgsym_"${version}"_"${arch}".deb; do
    mv "$deb" "$out/"
done
echo "$out/px-fet-comp_${version}_${arch}.deb"
