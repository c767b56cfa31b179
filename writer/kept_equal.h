// Whether a value of the old text (as the reader made it) is the value of a
// tree, as a "Keep" write needs to know to leave its text alone: equal as
// JSON (core/json_compare.h), and more: members in their order, each of a
// key given twice.  Walked from a stack on the heap.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_KEPT_EQUAL_H
#define LEDGERKIT_WRITER_KEPT_EQUAL_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/json_compare.h"
#include "core/number_text.h"
#include "core/options.h"
#include "core/tree.h"
#include "writer/tree_walk.h"

namespace ledger
{
  // A number's value exactly: a double, or a 64-bit integer as its sign
  // and magnitude; the form a changed number is written in needs it.
  struct kept_number
  {
    bool whole = false;     // sign and magnitude hold the value
    bool negative = false;
    std::uint64_t magnitude = 0;
    double d = 0;
  };

  inline kept_number
  kept_number_of (const octave_value& v)
  {
    kept_number e;
    if (v.is_uint64_type ())
      {
        e.whole = true;
        e.magnitude = v.uint64_scalar_value ().value ();
        e.d = static_cast<double> (e.magnitude);
        return e;
      }
    if (v.is_int64_type ())
      {
        const long long x = v.int64_scalar_value ().value ();
        e.whole = true;
        e.negative = x < 0;
        e.magnitude = x < 0 ? 0 - static_cast<std::uint64_t> (x)
                            : static_cast<std::uint64_t> (x);
        e.d = static_cast<double> (x);
        return e;
      }
    e.d = v.double_value ();
    if (std::isfinite (e.d) && e.d == std::floor (e.d)
        && std::fabs (e.d) < 18446744073709551616.0)
      {
        e.whole = true;
        e.negative = e.d < 0;
        e.magnitude = static_cast<std::uint64_t> (std::fabs (e.d));
      }
    return e;
  }

  inline bool
  is_null_node (const octave_value& v)
  {
    return v.isstruct () && v.nfields () == 0 && v.numel () == 0;
  }

  // A number of the tree that the text holds as one: a real scalar.
  inline bool
  is_number_leaf (const octave_value& v)
  {
    return v.numel () == 1 && v.isnumeric () && v.isreal ()
           && ! v.issparse ();
  }

  class kept_equal
  {
  public:
    // NULLS: a non-finite number of the tree is equal to null in the
    // text, as the writer without "Preserve" writes it.
    explicit kept_equal (bool nulls = false) : nan_as_null (nulls) { }

    // OLD, read from text, and NEW, a checked tree, are the same value.
    bool operator () (const octave_value& old_v, const octave_value& new_v)
    {
      stack.clear ();
      stack.emplace_back (&old_v, &new_v);
      unsigned ticks = 0;
      while (! stack.empty ())
        {
          if (++ticks % 4096 == 0)
            OCTAVE_QUIT;
          const octave_value& a = *stack.back ().first;
          const octave_value& b = *stack.back ().second;
          stack.pop_back ();
          if (! step (a, b))
            return false;
        }
      return true;
    }

  private:
    bool nan_as_null;
    std::vector<std::pair<const octave_value *, const octave_value *>> stack;
    object_rule rule;
    std::string key_a;

    bool step (const octave_value& a, const octave_value& b)
    {
      if (is_cell (a))
        {
          if (! is_cell (b))
            return by_text (a, b);
          const Cell& x = cell_of (a);
          const Cell& y = cell_of (b);
          if (x.numel () != y.numel ())
            return false;
          for (octave_idx_type i = x.numel () - 1; i >= 0; i--)
            stack.emplace_back (&x.xelem (i), &y.xelem (i));
          return true;
        }
      if (is_null_node (a))
        {
          if (nan_as_null && is_number_leaf (b)
              && ! std::isfinite (b.double_value ()))
            return true;
          return is_null_node (b);
        }
      if (a.isstruct ())
        return objects (a, b);
      if (a.is_string ())
        {
          if (! b.is_string () || b.rows () > 1)
            return false;
          const charNDArray x = chars_of (a);
          const charNDArray y = chars_of (b);
          return x.numel () == y.numel ()
                 && std::memcmp (x.data (), y.data (), x.numel ()) == 0;
        }
      if (a.islogical ())
        return b.islogical () && b.numel () == 1 && truth (a) == truth (b);
      if (is_number_leaf (b))
        return compare_numbers (a, b) == 0;
      return false;
    }

    bool objects (const octave_value& a, const octave_value& b)
    {
      const Cell *ka, *va, *kb, *vb;
      octave_value bad;
      if (! b.isstruct () || is_null_node (b)
          || rule.cells (a, ka, va, bad) != tree_fault::none
          || rule.cells (b, kb, vb, bad) != tree_fault::none
          || ka->numel () != kb->numel ())
        return false;
      std::string key_b;
      double imag;
      for (octave_idx_type i = ka->numel () - 1; i >= 0; i--)
        {
          const charNDArray x = chars_of (ka->xelem (i));
          if (key_text (kb->xelem (i), key_b, imag) != tree_fault::none
              || key_b.size () != static_cast<std::size_t> (x.numel ())
              || std::memcmp (key_b.data (), x.data (), key_b.size ()) != 0)
            return false;
          stack.emplace_back (&va->xelem (i), &vb->xelem (i));
        }
      return true;
    }

    // A value of the tree in a form of its own (a numeric array for an
    // array of numbers, ...) against the text's: the same when the writer
    // gives both the same text.
    bool by_text (const octave_value& a, const octave_value& b)
    {
      settings s;
      s.plain_whole = true;
      s.preserve = true;
      json_writer wa (s, "", false);
      json_writer wb (s, "", false);
      try
        {
          wa.document (a, 0);
          wb.document (b, 0);
        }
      catch (const octave::execution_exception&)
        {
          return false;
        }
      return wa.output.size () == wb.output.size ()
             && std::memcmp (wa.output.data (), wb.output.data (),
                             wa.output.size ()) == 0;
    }
  };
}

#endif
