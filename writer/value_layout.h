// The layout of ordinary values: written as ledgertree lays them out, but
// without making its tree.  A struct is an object of its fields, a struct
// array an array of objects, a cell an array, a matrix nested arrays by
// rows, a character matrix an array of its rows; a tree inside is a tree.
// What is rare (a containers.Map, a complex array, a struct array with the
// fields of an object node) or cannot be written stops the layout: the
// document is written again through the conversion to a tree (see redo in
// text_state.h).
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_VALUE_LAYOUT_H
#define LEDGERKIT_WRITER_VALUE_LAYOUT_H

#include <octave/oct.h>
#include <octave/oct-map.h>
#include <octave/ov-bool.h>
#include <octave/ov-scalar.h>
#include <octave/ov-struct.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/tree.h"
#include "writer/leaves.h"

namespace ledger
{
  class value_layout : public leaf_writer
  {
  protected:
    using leaf_writer::leaf_writer;

    // Writes the ordinary value V at the LEVEL of nesting ledgertree would
    // give it: a leaf whole, a container opened on the stack.
    void ordinary (const octave_value& v, int depth, int level)
    {
      const int type = v.type_id ();
      if (type == octave_scalar::static_type_id ())
        floating (v.double_value ());
      else if (type == octave_scalar_struct::static_type_id ())
        ordinary_struct (v, depth, level);
      else if (v.iscell ())
        {
          const Cell& c = cell_of (v);
          open (value_array, nullptr, c.data (), c.numel (), depth,
                level + 1);
        }
      else if (v.is_string ())
        ordinary_chars (v, depth);
      else if (v.type_id () == octave_bool::static_type_id ())
        output += v.bool_value () ? "true" : "false";
      else if (v.isstruct ())
        ordinary_struct (v, depth, level);
      else if (v.isnumeric () || v.islogical ())
        ordinary_numbers (v, depth);
      else
        redo ();
    }

    // Member I (of its order) of the container F of an ordinary value,
    // after its separator.  F is a copy: the stack may grow.
    void value_member (const frame f, octave_idx_type i)
    {
      switch (f.base ())
        {
        case value_array:
          ordinary (f.items[i], f.depth + 1, f.level);
          break;
        case value_struct:
          name (i);
          ordinary (f.items[i], f.depth + 1, f.level);
          break;
        case value_records:
          open (value_record, nullptr, nullptr, maps[f.map].nfields (),
                f.depth + 1, f.level + 1);
          if (sorting)
            sort_members ();
          break;
        default:
          {
            name (i);
            // The element and the map from the records frame below; the
            // value held apart from maps, which may grow.
            const frame& records = stack[stack.size () - 2];
            const octave_value x
              = maps[records.map].contents (i).xelem (records.next - 1);
            ordinary (x, f.depth + 1, f.level);
          }
          break;
        }
    }

  private:
    // The key of member I of the struct or record on top of the stack:
    // its field name.
    void name (octave_idx_type i)
    {
      const std::string& s = field (stack.size () - 1, i);
      string_literal (s.data (), s.size ());
      colon ();
    }

    // The field names of a struct or struct array M, in field order, onto
    // names; returns where they start.
    template <typename M>
    std::size_t field_names (const M& m)
    {
      const std::size_t first = names.size ();
      names.resize (first + m.nfields ());
      for (auto p = m.begin (); p != m.end (); ++p)
        names[first + p->second] = &p->first;
      return first;
    }

    void ordinary_struct (const octave_value& v, int depth, int level)
    {
      const octave_idx_type n = v.numel ();
      const octave_idx_type nf = v.nfields ();
      if (nf == 0)
        {
          // null, an empty object, or an array of empty objects
          if (n == 0)
            output += "null";
          else if (n == 1)
            output += "{}";
          else
            {
              output += '[';
              each (n, [&] (octave_idx_type i)
                {
                  separate (i, depth);
                  output += "{}";
                });
              close (depth, ']');
            }
          return;
        }
      if (n == 1)
        {
          const octave_scalar_map *m = nullptr;
          if (! v.get_rep ().fast_elem_insert_self (&m, btyp_struct))
            redo ();
          if (objects.is_node (*m))
            structure (v, depth);
          else
            {
              const std::size_t first = field_names (*m);
              open (value_struct, nullptr, &m->contents (0), nf, depth,
                    level + 1)->first = first;
              if (sorting)
                sort_members ();
            }
          return;
        }
      const octave_map m = v.map_value ();
      if (object_rule::node_fields (m))
        redo ();
      if (n == 0)
        {
          output += "[]";
          return;
        }
      const std::size_t first = field_names (m);
      maps.push_back (m);
      frame *f = open (value_records, nullptr, nullptr, n, depth, level + 1);
      f->first = first;
      f->map = maps.size () - 1;
    }

    // A row is text; any other vector its characters in order; a matrix
    // an array of its rows.
    void ordinary_chars (const octave_value& v, int depth)
    {
      const dim_vector dv = v.dims ();
      if (dv.ndims () == 2 && (dv(0) == 1 || (dv(0) == 0 && dv(1) == 0)))
        characters (v);
      else if (dv.numel () == 0)
        string_literal ("", 0);
      else if (is_vector (dv))
        {
          const charNDArray c = v.char_array_value ();
          string_literal (c.data (), c.numel ());
        }
      else
        nest (v.char_array_value (), dv, 1, depth);
    }

    static bool is_vector (const dim_vector& dv)
    {
      octave_idx_type big = 0;
      for (int j = 0; j < dv.ndims (); j++)
        big = std::max (big, dv(j));
      return dv.numel () == big;
    }

    // A scalar or vector as a tree writes it; a matrix nested arrays by
    // rows, an N-d array nested with the first dimension outermost.  A
    // sparse matrix is read in place, as large as it may be as a full one.
    void ordinary_numbers (const octave_value& v, int depth)
    {
      if (v.iscomplex ())
        redo ();
      const octave_value x = v.is_range () ? octave_value (v.array_value ())
                             : v;
      const dim_vector dv = x.dims ();
      if (dv.numel () <= 1 || is_vector (dv))
        {
          numeric (x, depth);
          return;
        }
      const int leaf = dv.ndims () - 1;
      if (x.issparse ())
        {
          if (x.islogical ())
            nest (x.sparse_bool_matrix_value (), dv, leaf, depth);
          else
            nest (x.sparse_matrix_value (), dv, leaf, depth);
          return;
        }
      switch (x.builtin_type ())
        {
        case btyp_double: nest (x.array_value (), dv, leaf, depth); break;
        case btyp_float: nest (x.float_array_value (), dv, leaf, depth); break;
        case btyp_bool: nest (x.bool_array_value (), dv, leaf, depth); break;
        case btyp_int8: nest (x.int8_array_value (), dv, leaf, depth); break;
        case btyp_int16: nest (x.int16_array_value (), dv, leaf, depth); break;
        case btyp_int32: nest (x.int32_array_value (), dv, leaf, depth); break;
        case btyp_int64: nest (x.int64_array_value (), dv, leaf, depth); break;
        case btyp_uint8: nest (x.uint8_array_value (), dv, leaf, depth); break;
        case btyp_uint16: nest (x.uint16_array_value (), dv, leaf, depth); break;
        case btyp_uint32: nest (x.uint32_array_value (), dv, leaf, depth); break;
        case btyp_uint64: nest (x.uint64_array_value (), dv, leaf, depth); break;
        default: nest (x.array_value (), dv, leaf, depth); break;
        }
    }

    // The array A of dimensions DV as nested arrays: the dimensions but
    // LEAF outermost first, the values along LEAF innermost.
    template <typename A>
    void nest (const A& a, const dim_vector& dv, int leaf, int depth)
    {
      room_below (depth, dv.ndims ());
      // Room for the usual length of an element, as for a flat array; a
      // text too large for memory fails here, before it is written.
      output.reserve (output.size ()
                      + dv.numel ()
                        * (separator_width (depth + dv.ndims ()) + 20));
      std::vector<int> outer;
      std::vector<octave_idx_type> stride (dv.ndims (), 1);
      for (int j = 0; j < dv.ndims (); j++)
        {
          if (j != leaf)
            outer.push_back (j);
          if (j > 0)
            stride[j] = stride[j-1] * dv(j-1);
        }
      nested (a, dv, outer, stride, leaf, 0, 0, depth);
    }

    // The arrays along the outer dimensions from OUTER[AT] on, of the
    // values from OFFSET.
    template <typename A>
    void nested (const A& a, const dim_vector& dv,
                 const std::vector<int>& outer,
                 const std::vector<octave_idx_type>& stride, int leaf,
                 std::size_t at, octave_idx_type offset, int depth)
    {
      if (at == outer.size ())
        {
          row (a, dv(leaf), stride[leaf], offset, depth);
          return;
        }
      const int d = outer[at];
      output += '[';
      each (dv(d), [&] (octave_idx_type i)
        {
          separate (i, depth);
          nested (a, dv, outer, stride, leaf, at + 1, offset + i * stride[d],
                  depth + 1);
        });
      close (depth, ']');
    }

    // M values of A from OFFSET, STEP apart: an array, or one value alone.
    template <typename A>
    void row (const A& a, octave_idx_type m, octave_idx_type step,
              octave_idx_type offset, int depth)
    {
      if (m == 1)
        {
          number (a.xelem (offset));
          return;
        }
      output += '[';
      each (m, [&] (octave_idx_type k)
        {
          separate (k, depth);
          number (a.xelem (offset + k * step));
        });
      close (depth, ']');
    }

    void row (const charNDArray& a, octave_idx_type m, octave_idx_type step,
              octave_idx_type offset, int)
    {
      std::string s (m, ' ');
      for (octave_idx_type k = 0; k < m; k++)
        s[k] = a.xelem (offset + k * step);
      string_literal (s.data (), s.size ());
    }
  };
}

#endif
