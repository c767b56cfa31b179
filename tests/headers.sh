#!/usr/bin/env bash
# Every header of the product compiles on its own: alone, as the first thing
# of a source, with the flags and include path the modules are built with
# (`make headers-alone`, which compiles again only the headers that changed
# or include a header that changed).
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/modules.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ledger_make -k headers-alone >"$log" 2>&1 && exit 0
# The first errors of each header that failed, then their names.
head -60 "$log"
echo "headers: these do not compile on their own:" \
     $(sed -n 's,.*\[.*build/alone/\(.*\)\.ok\] Error.*,\1,p' "$log")
exit 1
