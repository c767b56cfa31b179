// The first walk of ledgerdiff: the two trees side by side, in one pass.
// Every value of each is checked as the writer reads it (but for the parts
// the trees share, which are passed over), and every pair of values at
// the same place that differ is marked, so that the diff then descends
// along the marks only, and compares nothing twice.  Containers alike in
// shape (arrays of the same dimensions, objects with the same keys in the
// same order) are walked member by member; other pairs differ at once,
// and what each holds is checked whole.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_PATCH_DIFF_MARKS_H
#define LEDGERKIT_PATCH_DIFF_MARKS_H

#include <octave/oct.h>
#include <octave/ov-bool.h>
#include <octave/ov-int64.h>
#include <octave/ov-uint64.h>
#include <octave/ov-struct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/tree.h"
#include "core/tree_checker.h"
#include "patch/tree_compare.h"

namespace ledger
{
  class diff_marks
  {
  public:
    explicit diff_marks (const std::string& who_arg)
      : who (who_arg), checker (who_arg)
    { }

    // Walks A and B, whose place is POINTER, checking and marking; marks
    // of earlier walks are kept.
    void walk (const octave_value& a, const octave_value& b,
               const std::string& pointer = "")
    {
      stack.clear ();
      base = &pointer;
      if (visit (a, b))
        marks[key (a, b)] = false;
      while (! stack.empty ())
        {
          if (++ticks % quit_every == 0)
            octave_quit ();
          frame& f = stack.back ();
          if (f.next == f.count)
            {
              const bool d = f.differs;
              const pair_key k = f.pair;
              stack.pop_back ();
              if (d)
                {
                  marks[k] = true;
                  if (! stack.empty ())
                    stack.back ().differs = true;
                }
              continue;
            }
          // Members the trees share are passed over at once, where no key
          // of theirs waits for its check.
          if (! f.ka || f.keys_checked)
            while (f.next < f.count
                   && &f.va->xelem (f.next).get_rep ()
                      == &f.vb->xelem (f.next).get_rep ())
              f.next++;
          if (f.next == f.count)
            continue;
          const octave_idx_type i = f.next++;
          if (f.asks)
            {
              if (i + ahead < f.count)
                ask (f.va->xelem (i + ahead), f.vb->xelem (i + ahead));
              if (i + ahead / 2 < f.count)
                ask_inside (f.va->xelem (i + ahead / 2),
                            f.vb->xelem (i + ahead / 2));
            }
          if (f.ka && ! f.keys_checked)
            {
              check_key_at (f.ka->xelem (i), i);
              check_key_at (f.kb->xelem (i), i);
            }
          const octave_value& x = f.va->xelem (i);
          const octave_value& y = f.vb->xelem (i);
          // A pair that differs at once pushes nothing: F is still the top.
          if (visit (x, y))
            {
              marks[key (x, y)] = false;
              stack.back ().differs = true;
            }
        }
    }

    // True when the walked values A and B, at the same place, differ.
    bool differ (const octave_value& a, const octave_value& b) const
    {
      return marks.count (key (a, b)) != 0;
    }

    // True when the walked values A and B differ and their members were
    // walked pair by pair, and so are marked in turn.
    bool paired (const octave_value& a, const octave_value& b) const
    {
      const auto p = marks.find (key (a, b));
      return p != marks.end () && p->second;
    }

  private:
    using pair_key = std::pair<const void *, const void *>;

    struct key_hash
    {
      std::size_t operator() (const pair_key& k) const
      {
        const std::size_t x = std::hash<const void *> () (k.first);
        const std::size_t y = std::hash<const void *> () (k.second);
        return x ^ (y + 0x9e3779b97f4a7c15ull + (x << 6) + (x >> 2));
      }
    };

    // A pair of containers walked member by member; KA and KB are null
    // for arrays.  The keys of objects are checked with their values but
    // where they are all text, found the same when they were compared.
    struct frame
    {
      const Cell *ka, *kb, *va, *vb;
      octave_idx_type next, count;
      pair_key pair;
      bool differs;
      bool keys_checked;
      bool asks;
    };

    std::string who;
    const int scalar_id = octave_scalar::static_type_id ();
    const int bool_id = octave_bool::static_type_id ();
    const int int64_id = octave_int64_scalar::static_type_id ();
    const int uint64_id = octave_uint64_scalar::static_type_id ();
    const int cell_id = octave_cell::static_type_id ();
    const int struct_id = octave_scalar_struct::static_type_id ();
    const int str_id = octave_char_matrix_str::static_type_id ();
    const int sq_str_id = octave_char_matrix_sq_str::static_type_id ();
    fault_at fault;
    tree_checker checker;
    object_rule rule_a, rule_b;
    tree_compare cmp;
    std::vector<frame> stack;
    // Every pair that differs, by the values' representations: true when
    // its members were walked pair by pair.
    std::unordered_map<pair_key, bool, key_hash> marks;
    const std::string *base = nullptr;
    std::string token;
    unsigned ticks = 0;

    static pair_key key (const octave_value& a, const octave_value& b)
    {
      return pair_key (&a.get_rep (), &b.get_rep ());
    }

    // Checks X and Y alone and compares them; a pair of containers alike
    // in shape goes on the stack.  True when they differ already.  Two
    // numbers, logical values, texts or arrays of one class, which cannot
    // be malformed but for text of more rows, are compared in place.
    bool visit (const octave_value& x, const octave_value& y)
    {
      const octave_base_value& p = x.get_rep ();
      const octave_base_value& q = y.get_rep ();
      if (&p == &q)
        return false;
      const int s = p.type_id ();
      if (s == q.type_id ())
        {
          if (s == scalar_id)
            {
              const double u = static_cast<const octave_scalar&> (p)
                                 .octave_scalar::double_value ();
              const double v = static_cast<const octave_scalar&> (q)
                                 .octave_scalar::double_value ();
              return ! (u == v || (u != u && v != v));
            }
          if (s == bool_id)
            return static_cast<const octave_bool&> (p)
                     .octave_bool::bool_value ()
                   != static_cast<const octave_bool&> (q)
                        .octave_bool::bool_value ();
          // The integers the reader keeps beyond 2^53.
          if (s == int64_id)
            return p.int64_scalar_value () != q.int64_scalar_value ();
          if (s == uint64_id)
            return p.uint64_scalar_value () != q.uint64_scalar_value ();
          if (s == cell_id)
            {
              const Cell& c = cell_of (x);
              const Cell& d = cell_of (y);
              if (c.dims () == d.dims ())
                {
                  if (c.numel () > 0)
                    push (frame { nullptr, nullptr, &c, &d, 0, c.numel (),
                                  key (x, y), false, true, false });
                  return false;
                }
            }
          else if (s == str_id || s == sq_str_id)
            {
              const charNDArray& c = static_cast<const octave_char_matrix&>
                                       (p).matrix_ref ();
              const charNDArray& d = static_cast<const octave_char_matrix&>
                                       (q).matrix_ref ();
              if (row (c) && row (d))
                return ! same_chars (c, d);
            }
        }
      return visit_any (x, y);
    }

    // The same for any two values.
    bool visit_any (const octave_value& x, const octave_value& y)
    {
      const Cell *ka = nullptr, *va = nullptr, *kb = nullptr, *vb = nullptr;
      const node_kind s = check_node (rule_a, x, ka, va, fault);
      if (fault.what != tree_fault::none)
        raise_fault (who, fault, pointer (stack.size ()));
      const node_kind t = check_node (rule_b, y, kb, vb, fault);
      if (fault.what != tree_fault::none)
        raise_fault (who, fault, pointer (stack.size ()));
      if (s == node_kind::leaf && t == node_kind::leaf)
        return ! cmp.same_leaf (x, y);
      bool keys_checked = true;
      if (s == t && (s == node_kind::array
                     ? va->dims () == vb->dims ()
                     : alike_objects (x, y, ka, kb, va, vb, keys_checked)))
        {
          if (va->numel () > 0)
            push (frame { s == node_kind::object ? ka : nullptr,
                          s == node_kind::object ? kb : nullptr,
                          va, vb, 0, va->numel (), key (x, y), false,
                          keys_checked, false });
          return false;
        }
      // Nothing pairs their members: each is checked whole, A's first.
      if (s != node_kind::leaf || t != node_kind::leaf)
        {
          const std::string at = pointer (stack.size ());
          if (s != node_kind::leaf)
            checker.check (x, at);
          if (t != node_kind::leaf)
            checker.check (y, at);
        }
      return true;
    }

    // The values of a tree lie all over memory, objects most: the first
    // few members of a pair of objects, or of arrays of objects, are
    // asked for at once, and each later one a few members ahead of the
    // walk.  Arrays of numbers or arrays, read in order, are left to the
    // machine: asking costs them more than it gains.
    static constexpr octave_idx_type ahead = 16;

    void push (frame&& f)
    {
      f.asks = f.ka || f.va->xelem (0).isstruct ();
      if (f.asks)
        for (octave_idx_type i = std::min (ahead, f.count); i-- > 0; )
          ask (f.va->xelem (i), f.vb->xelem (i));
      stack.push_back (f);
    }

    // Asks for the values X and Y, unless they are one.
    static void ask (const octave_value& x, const octave_value& y)
    {
      const octave_base_value *p = &x.get_rep ();
      const octave_base_value *q = &y.get_rep ();
      if (p != q)
        {
          __builtin_prefetch (p);
          __builtin_prefetch (q);
        }
    }

    // Asks for what the values X and Y, asked for before, hold: the
    // elements of a cell, the bytes of a text, the cells of an object.
    void ask_inside (const octave_value& x, const octave_value& y)
    {
      if (&x.get_rep () != &y.get_rep ())
        {
          ask_inside (x);
          ask_inside (y);
        }
    }

    void ask_inside (const octave_value& v)
    {
      const int t = v.get_rep ().type_id ();
      if (t == cell_id)
        __builtin_prefetch (cell_of (v).data ());
      else if (t == str_id || t == sq_str_id)
        __builtin_prefetch (static_cast<const octave_char_matrix&>
                              (v.get_rep ()).matrix_ref ().data ());
      else if (t == struct_id)
        {
          const octave_scalar_map *m = scalar_map_of (v);
          if (m && m->nfields () > 0)
            __builtin_prefetch (&m->contents (0));
        }
    }

    static bool row (const charNDArray& c)
    {
      const dim_vector& dv = c.dims ();
      return dv.ndims () == 2 && dv(0) <= 1;
    }

    static bool same_chars (const charNDArray& c, const charNDArray& d)
    {
      return c.dims () == d.dims ()
             && (c.numel () == 0
                 || std::memcmp (c.data (), d.data (), c.numel ()) == 0);
    }

    // True when the object nodes X and Y (cells KA, VA and KB, VB) are
    // alike as tree_compare sees them but for their values: one struct
    // each of the same fields in the same order, and the same keys.
    // KEYS_CHECKED: whether every key was found text, and so needs no
    // check of its own.
    bool alike_objects (const octave_value& x, const octave_value& y,
                        const Cell *ka, const Cell *kb, const Cell *va,
                        const Cell *vb, bool& keys_checked)
    {
      const octave_scalar_map *m = scalar_map_of (x);
      const octave_scalar_map *n = scalar_map_of (y);
      if (! m || ! n || x.type_id () != y.type_id ()
          || ka->dims () != kb->dims () || va->dims () != vb->dims ())
        return false;
      if (m->begin () != n->begin ())
        for (auto i = m->begin (), j = n->begin (); i != m->end (); ++i, ++j)
          if (m->key (i) != n->key (j))
            return false;
      const octave_idx_type count = ka->numel ();
      for (octave_idx_type i = 0; i < count; i++)
        {
          if (i + 1 < count)
            {
              __builtin_prefetch (&ka->xelem (i + 1).get_rep ());
              __builtin_prefetch (&kb->xelem (i + 1).get_rep ());
            }
          if (! same_key (ka->xelem (i), kb->xelem (i), keys_checked))
            return false;
        }
      return true;
    }

    // Two keys compared as tree_compare compares them, text in place;
    // KEYS_CHECKED false where they are not both text.
    bool same_key (const octave_value& p, const octave_value& q,
                   bool& keys_checked)
    {
      if (&p.get_rep () == &q.get_rep () && is_text_row (p))
        return true;
      const int t = p.type_id ();
      if (t == q.type_id () && (t == str_id || t == sq_str_id))
        {
          const charNDArray& c = static_cast<const octave_char_matrix&>
                                   (p.get_rep ()).matrix_ref ();
          const charNDArray& d = static_cast<const octave_char_matrix&>
                                   (q.get_rep ()).matrix_ref ();
          keys_checked = keys_checked && row (c);
          return same_chars (c, d);
        }
      keys_checked = false;
      return cmp.same (p, q);
    }

    void check_key_at (const octave_value& k, octave_idx_type i)
    {
      fault_at f;
      if (! check_key (k, i, token, f))
        raise_fault (who, f, pointer (stack.size () - 1));
    }

    // The pointer of the pair being walked in each of the first FRAMES.
    std::string pointer (std::size_t frames)
    {
      std::string p = *base;
      double imag;
      for (std::size_t k = 0; k < frames; k++)
        {
          const frame& f = stack[k];
          if (f.ka)
            {
              key_text (f.ka->xelem (f.next - 1), token, imag);
              append_token (p, token);
            }
          else
            append_index (p, f.next - 1);
        }
      return p;
    }
  };
}

#endif
