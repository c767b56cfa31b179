// Arrays of Plain values: what the elements of an array are joined into,
// for ledgerplain's converter and the Plain reader alike.  Elements of
// numbers and nulls make a double column (null NaN); true and false a
// logical column; int64 alone or uint64 alone a column of that class;
// objects with the same fields in the same order a struct array; arrays
// that agree an array with a first dimension more; anything else a cell
// column.  The decision is made on the set of the elements' kinds
// (how_joined); each side then builds from its own values with the pieces
// below, and keeps its own ways to the same result.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_PLAIN_ARRAYS_H
#define LEDGERKIT_CORE_PLAIN_ARRAYS_H

#include <octave/oct.h>
#include <octave/oct-map.h>

#include <cstddef>
#include <vector>

#include "core/portable.h"
#include "core/tree.h"

namespace ledger
{
  // What an element of an array is to the rule.
  enum class element_kind : unsigned char
  {
    real, null, logical, int64, uint64, text, object, array, other
  };

  // A set of kinds, a bit each.
  using element_kinds = unsigned;

  constexpr element_kinds
  element_bit (element_kind k)
  {
    return 1u << static_cast<unsigned> (k);
  }

  // What the elements of an array make.
  enum class joined_as
  {
    reals,      // a double column, null NaN
    logicals,   // a logical column
    int64s,     // an int64 column
    uint64s,    // a uint64 column
    records,    // a struct array: a column of objects
    arrays,     // the arrays joined by join_arrays, when they agree
    cells       // a cell column
  };

  // What elements of the kinds SEEN make.  Objects make a struct array
  // only when SAME_FIELDS (), asked of objects alone, says that they all
  // have the fields of the first in the same order; a cell otherwise.  No
  // kind at all (an empty array) is numbers.
  template <typename F>
  inline joined_as
  how_joined (element_kinds seen, F same_fields)
  {
    constexpr element_kinds numbers = element_bit (element_kind::real)
                                      | element_bit (element_kind::null);
    if ((seen & ~numbers) == 0)
      return joined_as::reals;
    if (seen == element_bit (element_kind::logical))
      return joined_as::logicals;
    if (seen == element_bit (element_kind::int64))
      return joined_as::int64s;
    if (seen == element_bit (element_kind::uint64))
      return joined_as::uint64s;
    if (seen == element_bit (element_kind::object))
      return same_fields () ? joined_as::records : joined_as::cells;
    if (seen == element_bit (element_kind::array))
      return joined_as::arrays;
    return joined_as::cells;
  }

  // ---- the pieces ---------------------------------------------------------

  // A column of N values of class A, element I being ELEMENT (I).
  template <typename A, typename F>
  inline octave_value
  column_of (octave_idx_type n, F element)
  {
    A out (dim_vector (n, 1));
    for (octave_idx_type i = 0; i < n; i++)
      out.xelem (i) = element (i);
    return octave_value (out);
  }

  // A struct array of N elements with FIELDS, field J of element I being
  // VALUE (I, J), moved when that is an rvalue reference.
  template <typename F>
  inline octave_value
  records_of (const octave_fields& fields, octave_idx_type n, F value)
  {
    const octave_idx_type nf = fields.nfields ();
    octave_map out (dim_vector (n, 1), fields);
    for (octave_idx_type j = 0; j < nf; j++)
      out.contents (j) = cell_of_size (dim_vector (n, 1),
                                       [&] (std::size_t i) -> decltype (auto)
                                       { return value (i, j); });
    return octave_value (out);
  }

  // N rows of M numbers (M at least 1) as an N-by-M matrix, element K of
  // row I being ELEMENT (ROW (I), K): what join_arrays makes of N columns of
  // M doubles, without a value per row.
  template <typename R, typename E>
  inline octave_value
  matrix_of_rows (octave_idx_type n, octave_idx_type m, R row, E element)
  {
    NDArray a (dim_vector (n, m));
    double *p = a.fortran_vec ();
    for (octave_idx_type i = 0; i < n; i++)
      {
        decltype (auto) r = row (i);
        for (octave_idx_type k = 0; k < m; k++)
          p[i + n * k] = element (r, k);
      }
    return octave_value (a);
  }

  // A class whose values no double holds exactly.
  inline bool
  wide (builtin_type_t t)
  {
    return t == btyp_int64 || t == btyp_uint64;
  }

  inline bool
  same_strings (const string_vector& a, const string_vector& b)
  {
    if (a.numel () != b.numel ())
      return false;
    for (octave_idx_type i = 0; i < a.numel (); i++)
      if (a(i) != b(i))
        return false;
    return true;
  }

  // ---- arrays of arrays ---------------------------------------------------

  // Element K of part I goes to I + N * K.
  template <typename A, typename F>
  octave_value
  join_parts (const std::vector<octave_value>& stack, std::size_t base,
              const dim_vector& rd, F value_of)
  {
    const octave_idx_type n = rd(0);
    A out (rd);
    for (octave_idx_type i = 0; i < n; i++)
      {
        const A part = value_of (stack[base + i]);
        const octave_idx_type m = part.numel ();
        for (octave_idx_type k = 0; k < m; k++)
          out.xelem (i + n * k) = part.xelem (k);
      }
    return octave_value (out);
  }

  inline octave_value
  join_structs (const std::vector<octave_value>& stack, std::size_t base,
                const dim_vector& rd, const string_vector& fnames)
  {
    const octave_idx_type n = rd(0);
    octave_map out (rd, octave_fields (fnames));
    for (octave_idx_type j = 0; j < fnames.numel (); j++)
      {
        Cell col (rd);
        for (octave_idx_type i = 0; i < n; i++)
          {
            const Cell part = stack[base + i].map_value ().contents (j);
            for (octave_idx_type k = 0; k < part.numel (); k++)
              col.xelem (i + n * k) = part.xelem (k);
          }
        out.contents (j) = col;
      }
    return octave_value (out);
  }

  // The ordinary values of the N arrays of an array, on STACK from BASE, as
  // one value; the slice is released.  Arrays of one size and kind
  // (numbers, logical arrays or structs with the same fields) make one
  // array with a first dimension more; anything else a cell column.
  inline octave_value
  join_arrays (std::vector<octave_value>& stack, std::size_t base,
               octave_idx_type n)
  {
    const octave_value& first = stack[base];
    const dim_vector dv = first.dims ();
    bool join_them = ! (dv.ndims () == 2 && dv(0) == 0 && dv(1) == 0);
    const bool logical = first.is_bool_matrix ();
    const bool structs = first.isstruct ();
    const builtin_type_t type = first.builtin_type ();
    const string_vector fnames = structs ? first.map_keys ()
                                         : string_vector ();
    for (octave_idx_type i = 0; join_them && i < n; i++)
      {
        const octave_value& s = stack[base + i];
        join_them = ! s.iscell () && s.dims () == dv
                    && s.is_bool_matrix () == logical
                    && s.isstruct () == structs
                    && (! structs || same_strings (s.map_keys (), fnames))
                    && (structs || logical || s.builtin_type () == type
                        || ! (wide (type) || wide (s.builtin_type ())));
      }
    if (! join_them)
      return octave_value (take_column (stack, base));
    dim_vector rd;
    if (dv.ndims () == 2 && dv(1) == 1)
      rd = dim_vector (n, dv(0));
    else
      {
        rd.resize (dv.ndims () + 1);
        rd(0) = n;
        for (int j = 0; j < dv.ndims (); j++)
          rd(j+1) = dv(j);
      }
    octave_value out;
    if (structs)
      out = join_structs (stack, base, rd, fnames);
    else if (logical)
      out = join_parts<boolNDArray> (stack, base, rd, [] (const octave_value& v)
                                     { return v.bool_array_value (); });
    else if (type == btyp_int64)
      out = join_parts<int64NDArray> (stack, base, rd, [] (const octave_value& v)
                                      { return v.int64_array_value (); });
    else if (type == btyp_uint64)
      out = join_parts<uint64NDArray> (stack, base, rd, [] (const octave_value& v)
                                       { return v.uint64_array_value (); });
    else
      out = join_parts<NDArray> (stack, base, rd, [] (const octave_value& v)
                                 { return v.array_value (); });
    stack.resize (base);
    return out;
  }
}

#endif
