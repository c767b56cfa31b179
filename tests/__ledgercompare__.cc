// __ledgercompare__: the core's comparison of JSON values, called from the
// interpreter so that the tests can hold its order and its equality
// against tables of values.  Test-only; not installed.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <octave/oct.h>

#include <string>

#include "core/json_compare.h"

DEFUN_DLD (__ledgercompare__, args, ,
           "-*- texinfo -*-\n"
           "@deftypefn  {} {@var{c} =} __ledgercompare__ "
           "(\"order\", @var{a}, @var{b})\n"
           "@deftypefnx {} {@var{tf} =} __ledgercompare__ "
           "(\"equal\", @var{a}, @var{b})\n"
           "The core's comparison of JSON values, for the tests.\n\n"
           "@qcode{\"order\"}: -1, 0 or 1, the order of two numbers or of "
           "two strings.  @qcode{\"equal\"}: whether two tree values are "
           "equal as JSON values.\n"
           "@end deftypefn")
{
  if (args.length () != 3 || ! args(0).is_string ())
    print_usage ();
  const std::string mode = args(0).string_value ();
  const octave_value& a = args(1);
  const octave_value& b = args(2);
  if (mode == "equal")
    return ovl (ledger::json_equal (a, b));
  if (mode != "order")
    error ("__ledgercompare__: unknown mode '%s'", mode.c_str ());
  const ledger::json_kind ka = ledger::json_kind_of (a);
  const ledger::json_kind kb = ledger::json_kind_of (b);
  if (ka == ledger::json_kind::number && kb == ledger::json_kind::number)
    return ovl (ledger::compare_numbers (a, b));
  if (ka == ledger::json_kind::string && kb == ledger::json_kind::string)
    return ovl (ledger::compare_strings (a, b));
  error ("__ledgercompare__: two numbers or two strings are needed");
}
