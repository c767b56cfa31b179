#!/usr/bin/env bash
# A changed header rebuilds exactly the modules that include it, directly or
# through other headers: each header in turn is touched, and `make -n` says
# what it would build.  Which modules include a header is found apart from
# the compiler's lists, by following the #include lines along the Makefile's
# include path.  This runs on a copy of the built tree, times kept, so that
# the work tree's own times stay as they are.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/modules.sh
all=$(printf '%s\n' $modules $(ledger_make print-test-modules))
incdirs=()
for w in $(ledger_make print-include-path); do
  case "$w" in -I*) incdirs+=("${w#-I}") ;; esac
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy=$tmp/tree
mkdir "$copy"
for e in *; do
  case "$e" in fuzz|sanitize|build|dist|*.tar.gz) ;; *) cp -a "$e" "$copy/" ;; esac
done
cd "$copy"
top=$copy
if ! ledger_make -q $all; then
  echo "rebuilds: the modules are not up to date; run make all test-modules first"
  exit 1
fi

# The project files FILE names in an #include "...": beside FILE first, then
# along the include path, as the compiler looks.
includes_of() {
  local f=$1 name d
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" |
  while read -r name; do
    for d in "$(dirname "$f")" "${incdirs[@]}"; do
      if [ -f "$d/$name" ]; then
        realpath --relative-to=. "$d/$name"
        break
      fi
    done
  done
}

# Every header each module includes.
declare -A includers
for m in $all; do
  todo=("${m%.oct}.cc")
  declare -A seen=()
  while [ ${#todo[@]} -gt 0 ]; do
    f=${todo[0]}
    todo=("${todo[@]:1}")
    for h in $(includes_of "$f"); do
      [ -n "${seen[$h]+set}" ] && continue
      seen[$h]=1
      includers[$h]+=" $m"
      todo+=("$h")
    done
  done
  unset seen
done

failed=0
count=0
while read -r h; do
  count=$((count + 1))
  expected=$(printf '%s\n' ${includers[$h]:-} | sort)
  touch -r "$h" "$tmp/time"
  touch "$h"
  built=$(ledger_make -n $all | sed -n 's/.* -o \([^ ]*\.oct\) .*/\1/p' | sort)
  touch -r "$tmp/time" "$h"
  if [ "$built" != "$expected" ]; then
    echo "rebuilds: after touch $h, make builds [$(echo $built)]; the modules that include it: [$(echo $expected)]"
    failed=1
  fi
done < <(find . -name '*.h' -printf '%P\n' | sort)
[ "$count" -gt 0 ] || { echo "rebuilds: no headers found"; exit 1; }
exit $failed
