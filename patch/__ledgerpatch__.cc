// __ledgerpatch__: change a ledgerkit tree by a patch document or a merge
// patch, and find the patch between two trees.  The operations are in
// patch_apply.h, the merge in merge_apply.h, the diff in diff_tree.h; the
// paths, the comparison of values and the tree's rules in the core.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <octave/oct.h>

#include <string>

#include "patch/diff_tree.h"
#include "patch/merge_apply.h"
#include "patch/patch_apply.h"

DEFUN_DLD (__ledgerpatch__, args, ,
  "-*- texinfo -*-\n"
  "  @deftypefn  {ledgerkit} {@var{tree} =} __ledgerpatch__ "
  "(\"patch\", @var{caller}, @var{tree}, @var{patch})\n"
  "  @deftypefnx {ledgerkit} {@var{tree} =} __ledgerpatch__ "
  "(\"merge\", @var{caller}, @var{tree}, @var{patch})\n"
  "  @deftypefnx {ledgerkit} {@var{patch} =} __ledgerpatch__ "
  "(\"diff\", @var{caller}, @var{a}, @var{b})\n"
  "  @deftypefnx {ledgerkit} {@var{patch} =} __ledgerpatch__ "
  "(\"plain diff\", @var{caller}, @var{a}, @var{b})\n"
  "\n"
  "\n"
  "Apply a patch document or a merge patch to a JSON tree, or find the "
  "patch document that turns the tree @var{a} into @var{b}; "
  "@qcode{\"plain diff\"} finds it by the plain walk the tests hold the "
  "diff to.\n"
  "\n"
  "Errors are prefixed with @var{caller} and have the identifiers "
  "@qcode{\"ledgerkit:patch\"} and @qcode{\"ledgerkit:tree\"}.\n"
  "\n"
  "This is a helper function for @qcode{ledgerpatch}, @qcode{ledgermerge} "
  "and @qcode{ledgerdiff}.  Do NOT call it directly.\n"
  "\n"
  "@end deftypefn")
{
  if (args.length () != 4 || ! args(0).is_string () || ! args(1).is_string ())
    error ("__ledgerpatch__: OP and CALLER texts and two values are "
           "required.");
  const std::string op = args(0).string_value ();
  const std::string who = args(1).string_value ();
  if (op == "patch")
    {
      ledger::patch_apply p (who);
      return ovl (p.apply (args(2), args(3)));
    }
  if (op == "merge")
    {
      ledger::merge_apply m (who);
      return ovl (m.apply (args(2), args(3)));
    }
  if (op == "diff" || op == "plain diff")
    {
      ledger::tree_diff d (who, op == "plain diff");
      return ovl (d.diff (args(2), args(3)));
    }
  error ("__ledgerpatch__: unknown operation \"%s\".", op.c_str ());
}

#if 0
%!error <OP and CALLER> __ledgerpatch__ ()
%!error <unknown operation> __ledgerpatch__ ("join", "f", 1, 2)
#endif
