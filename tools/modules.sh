# Sourced by the scripts that need the list of modules; $top is the top of
# the work tree.  The list lives in the Makefile alone.
#
#   modules         the modules, one a line (reader/__ledgerscan__.oct ...)
#   module_sources  their sources (reader/__ledgerscan__.cc ...)
#   module_dirs     their folders, in the order of first mention
#   ledger_make     make at the top of the work tree, quiet and on its own:
#                   not the sub-make of a make that runs the calling script

ledger_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL ${MAKE:-make} -s --no-print-directory -C "$top" "$@"
}

modules=$(ledger_make print-modules) && [ -n "$modules" ] || {
  echo "$0: make print-modules gave no modules" >&2
  exit 1
}
module_sources=$(printf '%s\n' $modules | sed 's/\.oct$/.cc/')
module_dirs=$(printf '%s\n' $modules | sed 's,/[^/]*$,,' | awk '!seen[$0]++')
