// Whether two tree values are the same value, as isequal sees a tree:
// class, shape and contents, in any nesting, walked from the heap; and a
// hash of a tree value that same values share.  ledgerdiff's measure of
// "unchanged".
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_PATCH_TREE_COMPARE_H
#define LEDGERKIT_PATCH_TREE_COMPARE_H

#include <octave/oct.h>
#include <octave/oct-map.h>
#include <octave/quit.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/tree.h"
#include "core/tree_checker.h"

namespace ledger
{
  // Whether two values are the same value: class, shape and contents, as
  // isequal sees a tree, in any nesting.  The walk holds pointers into the
  // two values, which the caller keeps alive, and its stack from call to
  // call.
  class tree_compare
  {
  public:
    bool same (const octave_value& a, const octave_value& b)
    {
      return within (a, b, -1) == verdict::same;
    }

    enum class verdict { same, differ, unknown };

    // The same for values that hold no others: no cell, no struct with
    // fields.
    bool same_leaf (const octave_value& a, const octave_value& b)
    {
      return level (a, b);
    }

    // Compares A and B in at most BUDGET values (none when negative): a
    // walk that spends it before a difference leaves the verdict open.
    verdict within (const octave_value& a, const octave_value& b,
                    long budget)
    {
      work.clear ();
      work.emplace_back (&a, &b);
      while (! work.empty ())
        {
          if (++ticks % quit_every == 0)
            octave_quit ();
          if (budget-- == 0)
            return verdict::unknown;
          const octave_value& x = *work.back ().first;
          const octave_value& y = *work.back ().second;
          work.pop_back ();
          if (! level (x, y))
            return verdict::differ;
        }
      return verdict::same;
    }

  private:
    std::vector<std::pair<const octave_value *, const octave_value *>> work;
    unsigned ticks = 0;

    // Compares X and Y alone; what they hold goes on the stack.
    bool level (const octave_value& x, const octave_value& y)
    {
      if (&x.get_rep () == &y.get_rep ())
        return true;
      const int t = x.type_id ();
      if (t != y.type_id ())
        return false;
      if (t == octave_scalar::static_type_id ())
        {
          const double p = x.double_value (), q = y.double_value ();
          return p == q || (p != p && q != q);
        }
      // Shapes are read in place where the value hands them out: a copy
      // of a shape costs an allocation.
      if (t == octave_cell::static_type_id ())
        {
          const Cell& c = cell_of (x);
          const Cell& d = cell_of (y);
          if (c.dims () != d.dims ())
            return false;
          for (octave_idx_type i = c.numel (); i-- > 0; )
            work.emplace_back (&c.xelem (i), &d.xelem (i));
          return true;
        }
      if (t == octave_char_matrix_str::static_type_id ()
          || t == octave_char_matrix_sq_str::static_type_id ())
        {
          const charNDArray& p = static_cast<const octave_char_matrix&>
                                   (x.get_rep ()).matrix_ref ();
          const charNDArray& q = static_cast<const octave_char_matrix&>
                                   (y.get_rep ()).matrix_ref ();
          return p.dims () == q.dims ()
                 && (p.numel () == 0
                     || std::memcmp (p.data (), q.data (), p.numel ()) == 0);
        }
      if (x.dims () != y.dims ())
        return false;
      if (x.isstruct ())
        {
          if (x.nfields () == 0)
            return true;
          const octave_scalar_map *m = scalar_map_of (x);
          const octave_scalar_map *n = scalar_map_of (y);
          if (! m || ! n || m->nfields () != n->nfields ())
            return false;
          // Nodes made alike share their list of field names.
          if (m->begin () != n->begin ())
            {
              auto i = m->begin ();
              auto j = n->begin ();
              for (; i != m->end (); ++i, ++j)
                if (m->key (i) != n->key (j))
                  return false;
            }
          for (octave_idx_type k = m->nfields (); k-- > 0; )
            work.emplace_back (&m->contents (k), &n->contents (k));
          return true;
        }
      if (x.islogical () && x.numel () == 1)
        return truth (x) == truth (y);
      if (x.isnumeric () || x.islogical ())
        return x.numel () == 0 || x.is_equal (y);
      return false;
    }
  };

  // True when A and B are the same value, as tree_compare sees them.
  inline bool
  same_tree (const octave_value& a, const octave_value& b)
  {
    tree_compare c;
    return c.same (a, b);
  }

  // A hash of a tree value that same values share.
  inline std::uint64_t
  tree_hash (const octave_value& v)
  {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h] (std::uint64_t x) { h = (h ^ x) * 1099511628211ull; };
    std::vector<octave_value> work (1, v);
    unsigned ticks = 0;
    while (! work.empty ())
      {
        if (++ticks % quit_every == 0)
          octave_quit ();
        const octave_value x = std::move (work.back ());
        work.pop_back ();
        mix (x.type_id ());
        mix (x.numel ());
        if (is_double_scalar (x))
          {
            const double d = x.double_value ();
            std::uint64_t bits;
            std::memcpy (&bits, &d, sizeof bits);
            mix (d == 0 ? 0 : bits);
          }
        else if (is_cell (x))
          {
            const Cell& c = cell_of (x);
            for (octave_idx_type i = 0; i < c.numel (); i++)
              work.push_back (c.xelem (i));
          }
        else if (x.isstruct () && x.nfields () > 0 && x.numel () == 1)
          {
            const octave_scalar_map m = x.scalar_map_value ();
            for (octave_idx_type i = 0; i < m.nfields (); i++)
              work.push_back (m.contents (i));
          }
        else if (x.is_string ())
          {
            const charNDArray c = chars_of (x);
            for (octave_idx_type i = 0; i < c.numel (); i++)
              mix (static_cast<unsigned char> (c.xelem (i)));
          }
      }
    return h;
  }
}

#endif
