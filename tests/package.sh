#!/usr/bin/env bash
# The package as a user gets it: build the tarball, install it with the
# package manager into a temporary prefix, check that it holds every module
# of the Makefile's list, load it, read and write a document through the
# installed functions, run the installed tests of every module and function,
# and uninstall it.  The package lists point at temporary files throughout, so
# the user's own installed packages are neither seen nor touched.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
OCTAVE=${OCTAVE:-octave-cli}
. tools/modules.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# What the user's own package lists hold now, to compare at the end.
lists() {
  for f in "$HOME/.config/octave/"*/octave_packages \
           /usr/share/octave/octave_packages; do
    [ -f "$f" ] && { printf '%s ' "$f"; cksum <"$f"; }
  done
  return 0
}
before=$(lists)

bash tools/dist.sh "$tmp" >/dev/null
tarball=$(ls "$tmp"/ledgerkit-*.tar.gz)

# Every module and every function file; those whose source holds tests
# must have tests installed.
sources="$module_sources $(ls inst/*.m)"
names=
with_tests=
for f in $sources; do
  name=$(basename "${f%.*}")
  names="$names $name"
  if grep -qE '^%!(assert|error|fail|test|testif|xtest|warning)' "$f"; then
    with_tests="$with_tests $name"
  fi
done
# The user functions, as the package's INDEX lists them.
users=$(sed -n 's/^ \{1,\}\([A-Za-z_][A-Za-z0-9_]*\) *$/\1/p' INDEX)

# The package's own files, nothing of the work tree, are on the path.
LEDGER_TMP=$tmp LEDGER_TARBALL=$tarball LEDGER_NAMES=$names \
LEDGER_WITH_TESTS=$with_tests LEDGER_USERS=$users \
LEDGER_MODULES=$(printf '%s\n' $modules | sed 's,.*/,,') \
  "$OCTAVE" --no-gui --norc --no-history --quiet --no-window-system --eval '
  tmp = getenv ("LEDGER_TMP");
  list = @(var) strsplit (strtrim (getenv (var)));
  pkg ("prefix", fullfile (tmp, "packages"), fullfile (tmp, "packages"));
  pkg ("local_list", fullfile (tmp, "local_list"));
  pkg ("global_list", fullfile (tmp, "global_list"));
  pkg ("install", "-local", getenv ("LEDGER_TARBALL"));
  pkg ("load", "ledgerkit");

  ## The package holds the modules of the list, no more, no fewer.
  built = dir (fullfile (tmp, "packages", "ledgerkit-*", "*", "*.oct"));
  modules = list ("LEDGER_MODULES");
  if (! isequal (sort ({built.name}), sort (modules)))
    error ("the package holds the modules %s, not %s",
           strjoin (sort ({built.name}), " "), strjoin (sort (modules), " "));
  endif

  names = list ("LEDGER_NAMES");
  for i = 1:numel (names)
    where = which (names{i});
    if (strcmp (where, "built-in function"))
      ## Octave 6 names a class defined in a file on the path so.
      where = file_in_loadpath ([names{i} ".m"]);
    endif
    if (! strncmp (where, tmp, numel (tmp)))
      error ("%s comes from %s, not from the installed package", names{i}, where);
    endif
  endfor

  ## A document with what the built-in functions lose, read and written.
  doc = fullfile (tmp, "doc.json");
  fid = fopen (doc, "w");
  fwrite (fid, ["{\"id\": 12345678901234567890, // the ID\n" ...
                " \"id\": null, \"name\": \"caf\xc3\xa9\", \"v\": [0.1, {}, []],}"]);
  fclose (fid);
  t = loadledger (doc, "Comments", true, "TrailingCommas", true);
  assert (t.keys, {"id"; "id"; "name"; "v"});
  assert (class (t.values{1}), "uint64");
  saveledger (t, doc, "Pretty", true);
  assert (loadledger (doc), t);
  assert (ledgerencode (t),
          "{\"id\":12345678901234567890,\"id\":null,\"name\":\"caf\xc3\xa9\",\"v\":[0.1,{},[]]}");
  assert (ledgerdecode (ledgerencode (t)), t);

  ## The installed tests; those of a module come from the file that the
  ## package manager extracts from its source, when the source has tests.
  with_tests = list ("LEDGER_WITH_TESTS");
  for name = names
    [n, m] = test (name{1}, "quiet", stdout);
    printf ("test %s: %d of %d passed\n", name{1}, n, m);
    if (n != m || (m == 0 && any (strcmp (name{1}, with_tests))))
      error ("the installed tests of %s did not all pass", name{1});
    endif
  endfor

  ## help and lookfor know every user function, the compiled ones too.
  for name = list ("LEDGER_USERS")
    if (isempty (strfind (help (name{1}), name{1})))
      error ("help %s shows no help of its own", name{1});
    endif
  endfor
  found = lookfor ("JSON");
  missing = setdiff ({"loadledger", "ledgerdecode", "saveledger", "ledgerencode"}, found);
  if (! isempty (missing))
    error ("lookfor JSON does not find %s", strjoin (missing, ", "));
  endif

  pkg ("unload", "ledgerkit");
  ## -local also for root, whose default is the global list.
  pkg ("uninstall", "-local", "ledgerkit");
  if (! isempty (pkg ("list")))
    error ("ledgerkit is still listed after pkg uninstall");
  endif
  if (! isempty (dir (fullfile (tmp, "packages", "ledgerkit-*"))))
    error ("pkg uninstall left the package folder behind");
  endif
  printf ("package: installed, used, tested and removed\n");'

after=$(lists)
if [ "$before" != "$after" ]; then
  echo "package: the user's package lists changed" >&2
  exit 1
fi
