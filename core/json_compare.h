// JSON value comparison, once for every module: the kind of a tree value,
// the exact order of two numbers and of two strings, and the equality of
// two values as JSON sees them.
//
// - Numbers are equal and ordered by value, whatever their class: double,
//   single and the integer classes up to int64 and uint64 are compared
//   exactly, never rounded through a double.  -0 equals 0.  NaN equals
//   NaN and orders after every other number, so that the order is total.
// - Strings are compared byte by byte, unsigned; UTF-8 byte order is code
//   point order.  A shorter string that begins the other comes first.
// - Arrays are equal element by element; a cell of any shape and a numeric
//   or logical array of other than one element are arrays of their
//   elements in column order.
// - Objects are equal regardless of member order.  Of a key given twice,
//   the last member is the object's value for it, as ledgerget reads it:
//   {"a":1,"a":2} equals {"a":2}.  Number and logical keys count by their
//   text, as the writer writes them.
// - true, false and null equal only themselves; no kind equals another.
//
// The values are trees the caller has checked; a value of no JSON kind
// equals nothing but the very same value.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_JSON_COMPARE_H
#define LEDGERKIT_CORE_JSON_COMPARE_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/number_text.h"
#include "core/tree.h"
#include "core/tree_checker.h"

namespace ledger
{
  enum class json_kind { null, boolean, number, string, array, object,
                         other };

  // The JSON kind of the tree value V.
  inline json_kind
  json_kind_of (const octave_value& v)
  {
    if (is_double_scalar (v))
      return json_kind::number;
    if (is_cell (v))
      return json_kind::array;
    if (v.isstruct ())
      {
        if (v.nfields () == 0)
          return json_kind::null;
        object_rule rule;
        const Cell *k, *x;
        octave_value bad;
        return rule.cells (v, k, x, bad) == tree_fault::none
               ? json_kind::object : json_kind::other;
      }
    if (v.is_string ())
      return is_text_row (v) ? json_kind::string : json_kind::other;
    if (v.isnumeric () || v.islogical ())
      {
        if (v.numel () != 1)
          return json_kind::array;
        return v.islogical () ? json_kind::boolean : json_kind::number;
      }
    return json_kind::other;
  }

  namespace compare_detail
  {
    // A number as one of three exact forms.
    struct exact
    {
      enum { sint, uint, real } form;
      std::int64_t i;
      std::uint64_t u;
      double d;
    };

    inline exact
    exact_of (const octave_value& v)
    {
      exact e { exact::real, 0, 0, 0 };
      if (v.is_uint64_type ())
        {
          e.u = v.uint64_scalar_value ().value ();
          if (e.u > std::uint64_t (INT64_MAX))
            {
              e.form = exact::uint;
              return e;
            }
          e.form = exact::sint;
          e.i = std::int64_t (e.u);
        }
      else if (v.isinteger ())
        {
          e.form = exact::sint;
          e.i = v.int64_scalar_value ().value ();
        }
      else
        {
          double imag;
          e.d = real_value (v, imag);
        }
      return e;
    }

    template <typename T>
    inline int
    three_way (T a, T b)
    {
      return a < b ? -1 : b < a ? 1 : 0;
    }

    // The order of the integer I (signed when SIGNED_I) and the double D,
    // not NaN.  Every double of magnitude 2^53 or more is whole, so the
    // whole part of one within the integers' range converts exactly.
    inline int
    integer_vs_double (std::int64_t i, std::uint64_t u, bool signed_i,
                       double d)
    {
      constexpr double two63 = 9223372036854775808.0;
      constexpr double two64 = 18446744073709551616.0;
      if (d >= two64)
        return -1;
      if (d < -two63)
        return 1;
      const double w = std::trunc (d);
      const int frac = d > w ? -1 : d < w ? 1 : 0;
      int c;
      if (signed_i)
        {
          if (w >= two63)
            return -1;
          c = three_way (i, std::int64_t (w));
        }
      else
        {
          if (w < 0)
            return 1;
          c = three_way (u, std::uint64_t (w));
        }
      return c != 0 ? c : frac;
    }
  }

  // The order of the numbers X and B (json_kind::number): -1, 0 or 1.
  inline int
  compare_numbers (const compare_detail::exact& x, const octave_value& b)
  {
    using namespace compare_detail;
    const exact y = exact_of (b);
    if (x.form == exact::real && y.form == exact::real)
      {
        const bool nx = std::isnan (x.d), ny = std::isnan (y.d);
        if (nx || ny)
          return int (nx) - int (ny);
        return three_way (x.d, y.d);
      }
    if (x.form == exact::real)
      return std::isnan (x.d) ? 1
             : -integer_vs_double (y.i, y.u, y.form == exact::sint, x.d);
    if (y.form == exact::real)
      return std::isnan (y.d) ? -1
             : integer_vs_double (x.i, x.u, x.form == exact::sint, y.d);
    if (x.form != y.form)
      return x.form == exact::sint ? -1 : 1;
    return x.form == exact::sint ? three_way (x.i, y.i)
                                 : three_way (x.u, y.u);
  }

  // The same of two numbers of trees.
  inline int
  compare_numbers (const octave_value& a, const octave_value& b)
  {
    return compare_numbers (compare_detail::exact_of (a), b);
  }

  // The order of the byte strings A (N bytes) and B (M bytes).
  inline int
  compare_bytes (const char *a, std::size_t n, const char *b, std::size_t m)
  {
    const std::size_t k = std::min (n, m);
    const int c = k == 0 ? 0 : std::memcmp (a, b, k);
    if (c != 0)
      return c < 0 ? -1 : 1;
    return n < m ? -1 : n > m ? 1 : 0;
  }

  // The order of the strings A and B (json_kind::string) by code point.
  inline int
  compare_strings (const octave_value& a, const octave_value& b)
  {
    const charNDArray x = chars_of (a);
    const charNDArray y = chars_of (b);
    return compare_bytes (x.data (), x.numel (), y.data (), y.numel ());
  }

  namespace compare_detail
  {
    inline octave_value
    element (const octave_value& v, octave_idx_type i)
    {
      return is_cell (v) ? cell_of (v).xelem (i) : v.fast_elem_extract (i);
    }

    // The members of an object, the last of each key, sorted by key.
    inline void
    last_members (const Cell& keys,
                  std::vector<std::pair<std::string, octave_idx_type>>& out)
    {
      out.clear ();
      out.reserve (keys.numel ());
      std::string text;
      double imag;
      for (octave_idx_type i = 0; i < keys.numel (); i++)
        {
          key_text (keys.xelem (i), text, imag);
          out.emplace_back (text, i);
        }
      std::stable_sort (out.begin (), out.end (),
                        [] (const auto& p, const auto& q)
                        { return p.first < q.first; });
      // Of equal keys the later member follows; keep it alone.
      std::size_t w = 0;
      for (std::size_t r = 0; r < out.size (); r++)
        {
          if (w > 0 && out[w-1].first == out[r].first)
            out[w-1] = std::move (out[r]);
          else if (w++ != r)
            out[w-1] = std::move (out[r]);
        }
      out.resize (w);
    }
  }

  // True when the tree values A and B are equal as JSON values.
  inline bool
  json_equal (const octave_value& a, const octave_value& b)
  {
    using namespace compare_detail;
    std::vector<std::pair<octave_value, octave_value>> work;
    work.emplace_back (a, b);
    std::vector<std::pair<std::string, octave_idx_type>> ka, kb;
    object_rule rule;
    unsigned ticks = 0;
    while (! work.empty ())
      {
        if (++ticks % quit_every == 0)
          octave_quit ();
        const octave_value x = std::move (work.back ().first);
        const octave_value y = std::move (work.back ().second);
        work.pop_back ();
        // A value shared by both trees is equal to itself.
        if (&x.get_rep () == &y.get_rep ())
          continue;
        const json_kind k = json_kind_of (x);
        if (k != json_kind_of (y) || k == json_kind::other)
          return false;
        switch (k)
          {
          case json_kind::null:
            break;
          case json_kind::boolean:
            if (truth (x) != truth (y))
              return false;
            break;
          case json_kind::number:
            if (compare_numbers (x, y) != 0)
              return false;
            break;
          case json_kind::string:
            if (compare_strings (x, y) != 0)
              return false;
            break;
          case json_kind::array:
            {
              const octave_idx_type n = x.numel ();
              if (n != y.numel ())
                return false;
              for (octave_idx_type i = n; i-- > 0; )
                work.emplace_back (element (x, i), element (y, i));
              break;
            }
          case json_kind::object:
            {
              // The rule may hold the cells of a struct array of one
              // element until its next call: they are taken first.
              const Cell *k1, *v1;
              octave_value bad;
              rule.cells (x, k1, v1, bad);
              const Cell vx = *v1;
              last_members (*k1, ka);
              rule.cells (y, k1, v1, bad);
              const Cell vy = *v1;
              last_members (*k1, kb);
              if (ka.size () != kb.size ())
                return false;
              for (std::size_t i = 0; i < ka.size (); i++)
                if (ka[i].first != kb[i].first)
                  return false;
              for (std::size_t i = ka.size (); i-- > 0; )
                work.emplace_back (vx.xelem (ka[i].second),
                                   vy.xelem (kb[i].second));
              break;
            }
          case json_kind::other:
            break;
          }
      }
    return true;
  }
}

#endif
