#!/bin/sh
# Builds the Debian package of this source tree into BUILD_DIR (what
# `make deb` runs):
#
#   sh tools/build-deb.sh [BUILD_DIR [JOBS]]
#
# dpkg-buildpackage writes the package beside the tree it builds, and leaves
# its build directories inside it. So the tree is copied first, as git lists
# it (tracked files as they stand now, and new files that .gitignore does not
# exclude), to BUILD_DIR/deb/varnel-VERSION/, and `dpkg-buildpackage -us -uc
# -b` runs there. The package (varnel_VERSION_ARCH.deb), its debug symbols
# (varnel-dbgsym_...) and the .buildinfo and .changes that list them are then
# moved to BUILD_DIR; the ones of an earlier run are removed first.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
jobs=${2:-$(nproc)}

if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "build-deb: $root is not a git checkout; build the package in the unpacked tree itself:" \
       "dpkg-buildpackage -us -uc -b" >&2
  exit 1
fi

version=$(cd "$root" && dpkg-parsechangelog -S Version)
mkdir -p "$build"
build=$(cd "$build" && pwd)
work="$build/deb"
src="$work/varnel-$version"

rm -rf "$work"
rm -f "$build"/varnel_*.deb "$build"/varnel-dbgsym_*.deb "$build"/varnel_*.buildinfo "$build"/varnel_*.changes
mkdir -p "$src"
# A tracked file deleted from the tree is listed but no longer there: it is
# left out (--ignore-failed-read), as it is from the tree.
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && tar --null --ignore-failed-read -T - -cf -) |
  tar -xf - -C "$src"

echo "build-deb: dpkg-buildpackage in $src" >&2
(cd "$src" && dpkg-buildpackage -us -uc -b -j"$jobs")

# No debug symbols package under DEB_BUILD_OPTIONS=noautodbgsym.
for f in "$work"/varnel_*.deb "$work"/varnel-dbgsym_*.deb "$work"/varnel_*.buildinfo "$work"/varnel_*.changes; do
  [ -e "$f" ] && mv "$f" "$build/"
done
echo "build-deb: $(cd "$build" && ls varnel_*.deb | sed "s|^|$build/|")" >&2
