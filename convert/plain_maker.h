// A tree as the ordinary values of jsondecode, for ledgerplain.  The tree
// is checked by the core's rules as it is converted, with the writer's
// words; the walk runs from a stack on the heap and looks for Ctrl-C.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CONVERT_PLAIN_MAKER_H
#define LEDGERKIT_CONVERT_PLAIN_MAKER_H

#include <octave/oct.h>
#include <octave/oct-map.h>
#include <octave/lo-ieee.h>
#include <octave/quit.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/plain_arrays.h"
#include "core/tree.h"
#include "core/tree_checker.h"

namespace ledger
{
  // A tree as the ordinary values of jsondecode: an object a struct, an
  // array of numbers a column, of objects with the same keys a struct array,
  // of arrays of one size a matrix.  The tree is checked first, whole, as
  // the writer reads it.
  class plain_maker
  {
  public:
    std::string who;

    explicit plain_maker (const std::string& who_arg) : who (who_arg) { }

    // The tree is checked as it is converted, each node where it is met.
    // On a fault, the check of the whole tree in the writer's order names
    // the first one, as every function that takes a tree names it.
    octave_value make (const octave_value& tree)
    {
      try
        {
          return convert (tree);
        }
      catch (const fault_seen&)
        {
          check_tree (tree, who);
          trusted = true;
          return convert (tree);
        }
    }

  private:
    struct fault_seen { };
    // True once the check found sound what the conversion took for a fault.
    bool trusted = false;

    void seen ()
    {
      if (! trusted)
        throw fault_seen ();
    }

    octave_value convert (const octave_value& tree)
    {
      frames.clear ();
      stack.clear ();
      octave_value out;
      if (open (tree, out))
        return out;
      for (;;)
        {
          if (++ticks % quit_every == 0)
            octave_quit ();
          frame& f = frames.back ();
          if (f.next < f.count)
            {
              const octave_value& child = member (f, f.next++);
              octave_value y;
              if (open (child, y))
                deliver (y);
              continue;
            }
          octave_value r = finish (frames.back ());
          frames.pop_back ();
          if (frames.empty ())
            return r;
          deliver (r);
        }
    }

    enum kind : unsigned char
    {
      object,    // an object: its values into MAP by LAYOUT
      mixed,     // an array made a cell
      records,   // an array of objects of the same fields: a struct array
      arrays     // an array of arrays, joined when they agree
    };
    struct layout;
    struct frame
    {
      kind what;
      octave_idx_type next;
      octave_idx_type count;
      const Cell *items;
      const layout *shape;
      octave_scalar_map map;
      std::size_t base;
      // records: each element's layout and values
      std::vector<const layout *> shapes;
      std::vector<const Cell *> values;
    };
    std::vector<frame> frames;
    std::vector<octave_value> stack;
    unsigned ticks = 0;

    // The fields of a plain struct made from an object, by its keys.
    struct layout
    {
      std::vector<const octave_base_value *> reps;
      octave_fields fields;
      std::vector<octave_idx_type> slot;   // the field of each member
      std::vector<octave_idx_type> last;   // the last member of each field
    };
    // Trees from the reader share one host value per repeated key, so the
    // keys' identities find an object's layout without reading their text.
    std::unordered_multimap<std::size_t, std::unique_ptr<layout>> layouts;
    const layout *last_layout = nullptr;
    object_rule rule;

    static bool is_numbers (const octave_value& v)
    {
      return (v.isnumeric () || v.islogical ()) && v.numel () != 1;
    }

    static element_kind kind_of (const octave_value& v)
    {
      if (is_double_scalar (v))
        return element_kind::real;
      if (is_cell (v))
        return element_kind::array;
      if (v.is_string ())
        return element_kind::text;
      if (v.isstruct ())
        return v.nfields () == 0 ? element_kind::null : element_kind::object;
      if (v.numel () != 1)
        return is_numbers (v) ? element_kind::array : element_kind::other;
      if (v.islogical ())
        return element_kind::logical;
      if (v.is_int64_type ())
        return element_kind::int64;
      if (v.is_uint64_type ())
        return element_kind::uint64;
      if (v.is_double_type () && ! v.iscomplex ())
        return element_kind::real;
      return element_kind::other;
    }

    // The cells of the object node V, which the check found sound.
    void cells (const octave_value& v, const Cell *& keys,
                const Cell *& values)
    {
      octave_value bad;
      if (rule.cells (v, keys, values, bad) != tree_fault::none)
        seen ();
    }

    const octave_value& member (const frame& f, octave_idx_type i) const
    {
      if (f.what != records)
        return f.items->xelem (i);
      // Field by field, element by element.
      const octave_idx_type n = f.shapes.size ();
      const octave_idx_type e = i % n;
      return f.values[e]->xelem (f.shapes[e]->last[i / n]);
    }

    void deliver (const octave_value& y)
    {
      frame& f = frames.back ();
      if (f.what == object)
        f.map.contents (f.shape->slot[f.next - 1]) = y;
      else
        stack.push_back (y);
    }

    frame& push (kind what, const Cell *items, octave_idx_type count)
    {
      frames.emplace_back ();
      frame& f = frames.back ();
      f.what = what;
      f.next = 0;
      f.count = count;
      f.items = items;
      f.shape = nullptr;
      f.base = stack.size ();
      return f;
    }

    // Starts on V: true with its value in OUT when that is done at once,
    // false when a frame was opened for it.
    bool open (const octave_value& v, octave_value& out)
    {
      if (is_double_scalar (v))
        {
          out = v;
          return true;
        }
      if (is_cell (v))
        return array (cell_of (v), out);
      if (v.isstruct ())
        {
          if (v.nfields () == 0)
            {
              out = Matrix ();
              return true;
            }
          const Cell *keys, *values;
          cells (v, keys, values);
          const layout& l = layout_of (*keys);
          frame& f = push (object, values, values->numel ());
          f.shape = &l;
          f.map = octave_scalar_map (l.fields);
          if (f.count == 0)
            {
              out = octave_value (f.map);
              frames.pop_back ();
              return true;
            }
          return false;
        }
      if (v.is_string ())
        {
          if (! is_text_row (v))
            seen ();
          out = v.isempty () ? octave_value (std::string (), '\'') : v;
          return true;
        }
      if (! v.isnumeric () && ! v.islogical ())
        seen ();
      else if (v.iscomplex ())
        {
          fault_at f;
          f.what = tree_fault::none;
          complex_fault (v, f);
          if (f.what != tree_fault::none)
            seen ();
        }
      if (is_numbers (v))
        {
          if (v.isempty ())
            out = Matrix ();
          else
            {
              const octave_value full = v.issparse () ? v.full_value () : v;
              out = full.reshape (dim_vector (v.numel (), 1));
            }
        }
      else
        out = v;
      return true;
    }

    octave_value finish (frame& f)
    {
      switch (f.what)
        {
        case object:
          return octave_value (f.map);
        case mixed:
          return octave_value (take_column (stack, f.base));
        case records:
          {
            // The members are on the stack field by field.
            const octave_idx_type n = f.shapes.size ();
            const std::size_t base = f.base;
            octave_value out
              = records_of (f.shapes[0]->fields, n,
                            [&] (octave_idx_type i, octave_idx_type j)
                            -> octave_value&&
                            { return std::move (stack[base + j * n + i]); });
            stack.resize (base);
            return out;
          }
        case arrays:
          return join_arrays (stack, f.base, f.count);
        }
      return octave_value ();
    }

    static bool same_reps (const layout& l, const Cell& keys)
    {
      const octave_idx_type n = keys.numel ();
      if (static_cast<octave_idx_type> (l.reps.size ()) != n)
        return false;
      for (octave_idx_type i = 0; i < n; i++)
        if (l.reps[i] != &keys.xelem (i).get_rep ())
          return false;
      return true;
    }

    // The fields of a struct made from an object with KEYS, in the order of
    // their first occurrence; a repeated key's member goes to its field.
    // A field is named by the key's text as the writer writes it.
    const layout& layout_of (const Cell& keys)
    {
      if (last_layout && same_reps (*last_layout, keys))
        return *last_layout;
      std::size_t h = keys.numel ();
      for (octave_idx_type i = 0; i < keys.numel (); i++)
        h = h * 1000003u
            ^ reinterpret_cast<std::uintptr_t> (&keys.xelem (i).get_rep ());
      auto range = layouts.equal_range (h);
      for (auto it = range.first; it != range.second; ++it)
        if (same_reps (*it->second, keys))
          return *(last_layout = it->second.get ());
      std::unique_ptr<layout> l (new layout ());
      std::string name;
      double imag;
      for (octave_idx_type i = 0; i < keys.numel (); i++)
        {
          const octave_value& k = keys.xelem (i);
          if (key_text (k, name, imag) != tree_fault::none)
            seen ();
          l->reps.push_back (&k.get_rep ());
          l->slot.push_back (l->fields.getfield (name));
        }
      l->last.resize (l->fields.nfields ());
      for (octave_idx_type i = 0; i < keys.numel (); i++)
        l->last[l->slot[i]] = i;
      last_layout = l.get ();
      layouts.emplace (h, std::move (l));
      return *last_layout;
    }

    // An array: joined by the rule for arrays of Plain values, its
    // elements made first in a frame where they are containers.
    bool array (const Cell& c, octave_value& out)
    {
      const octave_idx_type n = c.numel ();
      if (n == 0)
        {
          out = Matrix ();
          return true;
        }
      element_kinds seen = 0;
      for (octave_idx_type i = 0; i < n; i++)
        seen |= element_bit (kind_of (c.xelem (i)));
      std::vector<const layout *> ls;
      std::vector<const Cell *> vs;
      switch (how_joined (seen, [&] { return same_fields (c, ls, vs); }))
        {
        case joined_as::reals:
          out = column_of<NDArray> (n, [&] (octave_idx_type i)
                                    { return number (c.xelem (i)); });
          return true;
        case joined_as::logicals:
          out = column_of<boolNDArray> (n, [&] (octave_idx_type i)
                                        { return truth (c.xelem (i)); });
          return true;
        case joined_as::int64s:
          out = column_of<int64NDArray> (n, [&] (octave_idx_type i)
                                         { return c.xelem (i)
                                             .int64_scalar_value (); });
          return true;
        case joined_as::uint64s:
          out = column_of<uint64NDArray> (n, [&] (octave_idx_type i)
                                          { return c.xelem (i)
                                              .uint64_scalar_value (); });
          return true;
        case joined_as::records:
          {
            frame& f = push (records, &c, n * ls[0]->fields.nfields ());
            f.shapes = std::move (ls);
            f.values = std::move (vs);
            return false;
          }
        case joined_as::arrays:
          if (number_rows (c, out))
            return true;
          push (arrays, &c, n);
          return false;
        case joined_as::cells:
          break;
        }
      push (mixed, &c, n);
      return false;
    }

    // A number or null element as a double.
    static double number (const octave_value& v)
    {
      return is_double_scalar (v) ? v.scalar_value ()
             : v.isstruct () ? lo_ieee_nan_value () : v.double_value ();
    }

    // True when the objects of C all have the fields of the first in the
    // same order; their layouts and values into LS and VS.
    bool same_fields (const Cell& c, std::vector<const layout *>& ls,
                      std::vector<const Cell *>& vs)
    {
      const octave_idx_type n = c.numel ();
      ls.resize (n);
      vs.resize (n);
      bool same = true;
      for (octave_idx_type i = 0; i < n; i++)
        {
          const Cell *keys;
          cells (c.xelem (i), keys, vs[i]);
          ls[i] = &layout_of (*keys);
          // A struct array takes the last of duplicate keys only: the
          // members it passes over are not met, so the whole check runs.
          if (ls[i]->fields.nfields () != keys->numel ())
            seen ();
          same = same && (ls[i] == ls[0] || same_names (*ls[i], *ls[0]));
        }
      return same;
    }

    static bool same_names (const layout& a, const layout& b)
    {
      return a.fields.is_same (b.fields)
             || same_strings (a.fields.fieldnames (), b.fields.fieldnames ());
    }

    // Arrays of numbers and nulls, all of one length, as a matrix of a row
    // each: the most common array of arrays, made without a value per row.
    static bool number_rows (const Cell& c, octave_value& out)
    {
      const octave_idx_type n = c.numel ();
      octave_idx_type m = -1;
      for (octave_idx_type i = 0; i < n; i++)
        {
          const octave_value& row = c.xelem (i);
          if (! is_cell (row))
            return false;
          const Cell& r = cell_of (row);
          if (m < 0)
            m = r.numel ();
          if (r.numel () != m || m == 0)
            return false;
          for (octave_idx_type k = 0; k < m; k++)
            {
              // Nearly every element is a double scalar: known at once.
              const octave_value& x = r.xelem (k);
              if (is_double_scalar (x))
                continue;
              const element_kind t = kind_of (x);
              if (t != element_kind::null && t != element_kind::real)
                return false;
            }
        }
      out = matrix_of_rows (n, m,
                            [&] (octave_idx_type i) -> const Cell&
                            { return cell_of (c.xelem (i)); },
                            [] (const Cell& r, octave_idx_type k)
                            { return number (r.xelem (k)); });
      return true;
    }

  };
}

#endif
