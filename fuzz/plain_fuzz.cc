// plain_fuzz: coverage-guided fuzzing of "Plain" reading against its
// reference.
//
// Byte 0 of an input holds the options as for reader_fuzz (bit 0 comments,
// bit 1 trailing commas, bit 2 NaN and the infinities, bit 3 JSON Lines)
// and bit 4 "Integers"; the rest is the text.  The text is read twice: by
// the grammar with the plain builder, and by the grammar with the tree
// builder, whose tree ledgerplain's converter then makes ordinary values
// of (each line's tree on its own, for JSON Lines).  Both must give the
// same fault, with the same message and place, or equal values: the same
// class, size, field names in order and elements, NaN equal to NaN and the
// sign of zero kept.
//
// Neither way raises an error for a fault in a text.  The converter tells
// values apart by their registered types, so an interpreter instance is
// made once, which registers them; it is never run.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "convert/plain_maker.h"
#include "reader/grammar.h"
#include "reader/plain_builder.h"
#include "reader/tree_builder.h"

using ledger::json_parser;

#include "fuzz/interpreter_host.h"
#include "fuzz/tree_check.h"

#include <octave/interpreter.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
  template <typename A>
  bool same_elements (const A& x, const A& y)
  {
    for (octave_idx_type i = 0; i < x.numel (); i++)
      if (x.xelem (i) != y.xelem (i))
        return false;
    return true;
  }

  // A and B are the same ordinary value; WHERE names the place of a
  // difference for the report.
  bool same_value (const octave_value& a, const octave_value& b,
                   std::string& where)
  {
    if (a.class_name () != b.class_name () || a.dims () != b.dims ()
        || a.is_sq_string () != b.is_sq_string ())
      {
        where += ": " + a.class_name () + " " + a.dims ().str ()
                 + " against " + b.class_name () + " " + b.dims ().str ();
        return false;
      }
    if (a.iscell ())
      {
        const Cell ca = a.cell_value (), cb = b.cell_value ();
        for (octave_idx_type i = 0; i < ca.numel (); i++)
          {
            const std::size_t mark = where.size ();
            where += "{" + std::to_string (i + 1) + "}";
            if (! same_value (ca.xelem (i), cb.xelem (i), where))
              return false;
            where.resize (mark);
          }
        return true;
      }
    if (a.isstruct ())
      {
        const octave_map ma = a.map_value (), mb = b.map_value ();
        const string_vector fa = ma.fieldnames (), fb = mb.fieldnames ();
        if (fa.numel () != fb.numel ())
          {
            where += ": fields differ in number";
            return false;
          }
        for (octave_idx_type f = 0; f < fa.numel (); f++)
          {
            if (fa(f) != fb(f))
              {
                where += ": field " + fa(f) + " against " + fb(f);
                return false;
              }
            const Cell ca = ma.contents (f), cb = mb.contents (f);
            for (octave_idx_type i = 0; i < ca.numel (); i++)
              {
                const std::size_t mark = where.size ();
                where += "(" + std::to_string (i + 1) + ")." + fa(f);
                if (! same_value (ca.xelem (i), cb.xelem (i), where))
                  return false;
                where.resize (mark);
              }
          }
        return true;
      }
    bool same = false;
    if (a.is_string ())
      same = same_elements (a.char_array_value (), b.char_array_value ());
    else if (a.is_int64_type ())
      same = same_elements (a.int64_array_value (), b.int64_array_value ());
    else if (a.is_uint64_type ())
      same = same_elements (a.uint64_array_value (), b.uint64_array_value ());
    else if (a.islogical ())
      same = same_elements (a.bool_array_value (), b.bool_array_value ());
    else if (a.is_double_type () && ! a.iscomplex () && ! a.issparse ())
      {
        const NDArray x = a.array_value (), y = b.array_value ();
        same = true;
        for (octave_idx_type i = 0; same && i < x.numel (); i++)
          same = tree_check::same_double (x.xelem (i), y.xelem (i));
      }
    else
      tree_check::fault ("a value of a class no ordinary value has",
                         a.class_name ());
    if (! same)
      where += ": elements differ";
    return same;
  }
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, std::size_t size)
{
  if (size == 0)
    return 0;
  const unsigned options = data[0];
  const std::string_view text (reinterpret_cast<const char *> (data + 1),
                               size - 1);
  ledger::settings allow;
  allow.comments = options & 1;
  allow.commas = options & 2;
  allow.infnan = options & 4;
  allow.lines = options & 8;
  allow.integers = options & 16;

  ledger::plain_parser p (text, allow);
  auto built = allow.lines ? p.lines () : p.parse ();
  const octave_value value = p.result (built);

  json_parser t (text, allow);
  const octave_value tree = allow.lines ? t.lines () : t.parse ();

  if (p.error_message () != t.error_message ()
      || p.error_line () != t.error_line ()
      || p.error_column () != t.error_column ())
    tree_check::fault ("another fault than the tree path's",
                       "\"" + p.error_message () + "\" instead of \""
                       + t.error_message () + "\"");
  if (! t.error_message ().empty ())
    {
      if (value.is_defined ())
        tree_check::fault ("both a value and a fault", p.error_message ());
      return 0;
    }

  // The reference: ledgerplain of the tree, of each line's for JSON Lines.
  ledger::plain_maker reference ("plain_fuzz");
  octave_value want;
  if (allow.lines)
    {
      Cell rows = tree.cell_value ();
      for (octave_idx_type i = 0; i < rows.numel (); i++)
        rows(i) = reference.make (rows(i));
      want = rows;
    }
  else
    want = reference.make (tree);

  std::string where = "the value";
  if (! same_value (value, want, where))
    tree_check::fault ("another value than ledgerplain of the tree", where);
  return 0;
}
