#!/usr/bin/env bash
# Build the package tarball NAME-VERSION.tar.gz (name and version from
# DESCRIPTION) in the layout the interpreter's package manager installs:
#
#   NAME-VERSION/DESCRIPTION COPYING NEWS INDEX
#   NAME-VERSION/inst/*.m, inst/private/*.m      the user functions written in Octave
#   NAME-VERSION/src/*.cc                       the modules, among them the user
#                                               functions that read and write
#   NAME-VERSION/src/DIR/*.h, src/core/*.h      their headers, in the folders of the
#                                               work tree, and the core they share
#   NAME-VERSION/src/Makefile, flags.mk, modules.mk  how to build them; modules.mk
#                                               holds the Makefile's list of modules
#
#   tools/dist.sh [OUTDIR]      default OUTDIR: the top of the work tree
#
# The tarball is reproducible: sorted names, fixed owner, the DESCRIPTION
# date as every file's time, no gzip time stamp.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top}
cd "$top"

field() { sed -n "s/^$1: *//p" DESCRIPTION | head -1; }
name=$(field Name)
version=$(field Version)
date=$(field Date)
[ -n "$name" ] && [ -n "$version" ] || { echo "dist: DESCRIPTION lacks Name or Version" >&2; exit 1; }

. tools/modules.sh
for f in $module_sources core/*.h DESCRIPTION COPYING NEWS INDEX tools/package.mk tools/flags.mk; do
  [ -f "$f" ] || { echo "dist: $f is missing" >&2; exit 1; }
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkgdir="$stage/$name-$version"
mkdir -p "$pkgdir/inst/private" "$pkgdir/src/core"
cp DESCRIPTION COPYING NEWS INDEX "$pkgdir/"
cp inst/*.m "$pkgdir/inst/"
if compgen -G "inst/private/*.m" >/dev/null; then
  cp inst/private/*.m "$pkgdir/inst/private/"
else
  rmdir "$pkgdir/inst/private"
fi
# The sources stand at the top of src/, where the package manager takes
# their tests and PKG_ADD lines from; headers keep their folders, since
# includes name them from the top of the tree.
cp $module_sources "$pkgdir/src/"
cp core/*.h "$pkgdir/src/core/"
for d in $module_dirs; do
  if compgen -G "$d/*.h" >/dev/null; then
    mkdir -p "$pkgdir/src/$d"
    cp "$d"/*.h "$pkgdir/src/$d/"
  fi
done
cp tools/package.mk "$pkgdir/src/Makefile"
cp tools/flags.mk "$pkgdir/src/flags.mk"
{
  echo "# The modules this package was made with (tools/dist.sh, from the Makefile)."
  echo "MODULES =" $(printf '%s\n' $modules | sed 's,.*/,,')
} >"$pkgdir/src/modules.mk"

mkdir -p "$out"
tarball="$out/$name-$version.tar.gz"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="${date:-2000-01-01} 00:00:00Z" -cf - "$name-$version" \
  | gzip -9 -n >"$tarball.part"
mv "$tarball.part" "$tarball"
echo "dist: built $tarball"
