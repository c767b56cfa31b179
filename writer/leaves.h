// The writer's leaves: numbers, logical values, text and keys, in a tree
// and in an ordinary value alike, each refused at its place when it cannot
// be written as JSON (or, with Canonical, as canonical JSON).
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_LEAVES_H
#define LEDGERKIT_WRITER_LEAVES_H

#include <octave/oct.h>
#include <octave/ov-ch-mat.h>
#include <octave/ov-str-mat.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/number_text.h"
#include "core/portable.h"
#include "core/tree.h"
#include "core/utf8.h"
#include "writer/literals.h"
#include "writer/output.h"
#include "writer/text_state.h"

namespace ledger
{
  class leaf_writer : public text_state
  {
  protected:
    using text_state::text_state;

    // A numeric or logical value: one element alone, any other count as a
    // flat array.
    LEDGER_INLINE void numeric (const octave_value& v, int depth)
    {
      if (v.numel () == 1)
        {
          const double imag = scalar (v);
          if (imag != 0)
            fail_imaginary (imag, here ());
        }
      else
        numbers (v, depth);
    }

    // A value of other than one element, as a flat array.  The common
    // classes are read straight from their arrays; the text is the same as
    // indexing element by element, which every other class still does.
    void numbers (const octave_value& v, int depth)
    {
      const octave_idx_type n = v.numel ();
      if (n == 0)
        {
          output += "[]";
          return;
        }
      room_below (depth, 1);
      output += '[';
      // Room for the usual length of an element, so that a long vector
      // does not copy the whole text each time the string grows.
      output.reserve (output.size () + n * (separator_width (depth) + 20));
      const builtin_type_t type = v.issparse () ? btyp_unknown
                                                 : v.builtin_type ();
      switch (type)
        {
        case btyp_double: elements (v.array_value (), depth); break;
        case btyp_float: elements (v.float_array_value (), depth); break;
        case btyp_bool: elements (v.bool_array_value (), depth); break;
        case btyp_int8: elements (v.int8_array_value (), depth); break;
        case btyp_int16: elements (v.int16_array_value (), depth); break;
        case btyp_int32: elements (v.int32_array_value (), depth); break;
        case btyp_int64: elements (v.int64_array_value (), depth); break;
        case btyp_uint8: elements (v.uint8_array_value (), depth); break;
        case btyp_uint16: elements (v.uint16_array_value (), depth); break;
        case btyp_uint32: elements (v.uint32_array_value (), depth); break;
        case btyp_uint64: elements (v.uint64_array_value (), depth); break;
        default:
          {
            // Indexing needs a handle of its own; it shares the caller's
            // data.
            octave_value whole = v;
            each (n, [&] (octave_idx_type i)
              {
                separate (i, depth);
                const octave_value_list index (octave_value (i + 1));
                const double imag = scalar (index_op (whole, index));
                if (imag != 0)
                  fail_imaginary (imag, element (i));
              });
          }
          break;
        }
      close (depth, ']');
    }

    template <typename A>
    void elements (const A& a, int depth)
    {
      each (a.numel (), [&] (octave_idx_type i)
        {
          separate (i, depth);
          if (canonical)
            vet (a.xelem (i), i);
          number (a.xelem (i));
        });
    }

    // Canonical: refuses element I of an array when canonical JSON cannot
    // hold it, with the element's place.
    void vet (double x, octave_idx_type i)
    {
      if (! std::isfinite (x))
        fail (tree_fault::not_finite, octave_value (), element (i));
    }
    void vet (float x, octave_idx_type i) { vet (double (x), i); }
    void vet (bool, octave_idx_type) { }
    template <typename T>
    void vet (const octave_int<T>& x, octave_idx_type i)
    {
      double d;
      if (! number_text::exact_double (x.value (), d))
        fail_inexact (x.value (), element (i));
    }

    template <typename T>
    [[noreturn]] void fail_inexact (T x, const std::string& place) const
    {
      char buf[32];
      fail (tree_fault::inexact_integer, octave_value (), place,
            std::string (buf, number_text::digits (buf, x)));
    }

    // One element of a numeric or logical array, by its class.
    void number (double x) { floating (x); }
    void number (float x) { floating (x); }
    void number (bool x) { output += x ? "true" : "false"; }
    template <typename T>
    void number (const octave_int<T>& x)
    {
      const T y = x.value ();
      if (canonical)
        {
          // Elements of flat arrays are vetted with their own places first.
          double d;
          if (! number_text::exact_double (y, d))
            fail_inexact (y, here ());
          append_canonical (output, d);
          return;
        }
      append_integer (output, y);
    }

    // One numeric or logical value of one element.  Returns the imaginary
    // part of a complex value that has one, and then writes nothing.
    double scalar (const octave_value& v)
    {
      if (v.islogical ())
        output += truth (v) ? "true" : "false";
      else if (canonical && v.isinteger ())
        canonical_integer (v);
      else if (v.isinteger ())
        output += integer_text (v);
      else
        {
          double imag;
          const double x = real_value (v, imag);
          if (imag != 0)
            return imag;
          floating (x);
        }
      return 0;
    }

    // An integer of any class as canonical JSON writes it: as the double
    // that holds it, refused when none holds it exactly.
    void canonical_integer (const octave_value& v)
    {
      double d;
      if (v.is_uint64_type ())
        {
          const std::uint64_t x = v.uint64_array_value ().xelem (0).value ();
          if (! number_text::exact_double (x, d))
            fail_inexact (x, here ());
        }
      else
        {
          const std::int64_t x = v.int64_array_value ().xelem (0).value ();
          if (! number_text::exact_double (x, d))
            fail_inexact (x, here ());
        }
      append_canonical (output, d);
    }

    void floating (double x)
    {
      if (__builtin_expect (canonical, 0))
        {
          canonical_floating (x);
          return;
        }
      append_double (output, x, point, preserve);
    }

    __attribute__ ((noinline)) void canonical_floating (double x)
    {
      if (! std::isfinite (x))
        fail (tree_fault::not_finite, octave_value (), here ());
      append_canonical (output, x);
    }

    // An object key, always a JSON string: one text, or one number or
    // logical value written as the core's text of its value.
    void key (const octave_value& v)
    {
      if (v.is_string () && characters (v))
        return;
      std::string key_str;
      double imag;
      const tree_fault f = key_text (v, key_str, imag);
      if (f == tree_fault::not_real)
        fail_imaginary (imag, key_place ());
      if (f != tree_fault::none)
        fail (f, v, key_place ());
      string_literal (key_str.data (), key_str.size ());
    }

    // A character array as one string literal, read in place.  Returns
    // false, writing nothing, for an array that is not one row: its string
    // value would keep only the first row.
    LEDGER_INLINE bool characters (const octave_value& v)
    {
      const int t = v.type_id ();
      if (t == octave_char_matrix_str::static_type_id ()
          || t == octave_char_matrix_sq_str::static_type_id ())
        return row_string (static_cast<const octave_char_matrix&>
                             (v.get_rep ()).matrix_ref ());
      return row_string (v.char_array_value ());
    }

    bool row_string (const charNDArray& chars)
    {
      const dim_vector& dv = chars.dims ();
      if (dv.ndims () > 2 || dv(0) > 1)
        return false;
      string_literal (chars.data (), chars.numel ());
      return true;
    }

    // The N bytes of S as one JSON string; with Canonical, refused unless
    // they are UTF-8.
    void string_literal (const char *s, std::size_t n)
    {
      if (canonical && ! is_utf8 (s, n))
        fail (tree_fault::not_utf8, octave_value (), here ());
      append_string (output, s, n);
    }
  };
}

#endif
