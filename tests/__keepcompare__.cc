// __keepcompare__: the comparing read of a "Keep" write held against its
// reference, the text read into a tree and compared by kept_equal, from
// the interpreter so that the tests can run it on tables of texts.
// Test-only; not installed.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <octave/oct.h>

#include <string>
#include <string_view>

#include "core/tree.h"
#include "reader/tree_builder.h"
#include "writer/kept_compare.h"
#include "writer/kept_equal.h"
#include "writer/kept_text.h"

namespace
{
  // The tree of TEXT as an old text is read; FAULT is the reader's.
  octave_value
  read_old (std::string_view text, std::string& fault)
  {
    ledger::json_parser p (text, ledger::kept_reading ());
    auto root = p.parse ();
    const octave_value v = p.result (root);
    fault = p.error_message ();
    return v;
  }

  std::string_view
  bytes_of (const charNDArray& c)
  {
    return std::string_view (c.numel () ? c.data () : "", c.numel ());
  }
}

DEFUN_DLD (__keepcompare__, args, ,
           "-*- texinfo -*-\n"
           "@deftypefn {} {[@var{fast}, @var{reference}, @var{agree}, "
           "@var{nodes}] =} __keepcompare__ (@var{text}, @var{value}, "
           "@var{nulls}, @var{raw})\n"
           "Whether @var{text} reads as the tree @var{value} (a text "
           "is read into its tree first, unless @var{raw}), by the comparing read of a "
           "@qcode{\"Keep\"} write (@var{fast}) and by reading @var{text} "
           "into a tree and comparing with kept_equal (@var{reference}); "
           "@var{nulls}: a non-finite number is equal to null.  "
           "@var{agree}: whether every value of @var{text} that the "
           "comparing read paired with one of @var{value} got the "
           "reference's verdict, and the values were numbered as the "
           "index of the text numbers them; @var{nodes}: how many were "
           "paired.  A text the reader refuses is an error.\n"
           "@end deftypefn")
{
  if (args.length () < 3 || args.length () > 4 || ! args(0).is_string ())
    print_usage ();
  const charNDArray chars = ledger::chars_of (args(0));
  const std::string_view old = bytes_of (chars);
  const bool nulls = args(2).bool_value ();
  std::string fault;
  const octave_value old_tree = read_old (old, fault);
  if (! fault.empty ())
    error ("__keepcompare__: %s", fault.c_str ());
  octave_value value = args(1);
  charNDArray value_chars;
  if (value.is_string () && ! (args.length () > 3 && args(3).bool_value ()))
    {
      value_chars = ledger::chars_of (value);
      value = read_old (bytes_of (value_chars), fault);
      if (! fault.empty ())
        error ("__keepcompare__: VALUE: %s", fault.c_str ());
    }
  const bool fast = ledger::text_is (old, value, nulls);
  ledger::kept_equal reference (nulls);
  const bool slow = reference (old_tree, value);

  // Value by value, as a Keep write reads an old text.
  ledger::kept_verdicts known;
  ledger::compare_text (old, value, nulls, known);
  const ledger::kept_text index (old);
  bool agree = known.same.size () == index.nodes.size ();
  double paired = 0;
  for (std::size_t n = 0; agree && n < index.nodes.size (); n++)
    if (known.paired[n])
      {
        const ledger::kept_node& v = index.nodes[n];
        const octave_value part
          = read_old (old.substr (v.begin, v.end - v.begin), fault);
        ledger::kept_equal same (nulls);
        agree = bool (known.same[n]) == same (part, *known.paired[n]);
        paired++;
      }
  return ovl (fast, slow, agree, paired);
}
