#!/usr/bin/env bash
# Every header of the product compiles on its own: alone, as the first thing
# of a source, with the flags and include path the modules are built with
# (`make headers-alone`, which compiles again only the headers that changed
# or include a header that changed).
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/modules.sh
ledger_make -k headers-alone
