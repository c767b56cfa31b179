#!/usr/bin/env bash
# Run demo/demo.m with the modules and functions of this work tree.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
OCTAVE=${OCTAVE:-octave-cli}
. "$top/tools/modules.sh"
path=$(for d in $module_dirs inst tools; do printf '%s:' "$top/$d"; done)
path=${path%:}
LEDGER_TOP=$top LEDGER_PATH=$path exec "$OCTAVE" --no-gui --norc --no-history --quiet \
  --no-window-system --eval '
  top = getenv ("LEDGER_TOP");
  addpath (strsplit (getenv ("LEDGER_PATH"), pathsep){:});
  ledger_autoload (top);
  run (fullfile (top, "demo", "demo.m"));'
