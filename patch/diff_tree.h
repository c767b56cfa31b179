// ledgerdiff: the patch that turns one tree into another exactly (member
// order, classes and shapes included).  A first walk (diff_marks.h) checks
// both trees and marks the pairs of values that differ; the diff descends
// along the marks.  Parts the trees share, as ledgerset leaves them, are
// passed over at once; objects are compared member by member and arrays
// by their longest common run of equal elements, so that an element put
// in or taken out is one operation.
// Where a difference cannot be said member by member (a key given twice,
// a key that is no text, a container of another shape) the nearest value
// that holds it is replaced whole.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_PATCH_DIFF_TREE_H
#define LEDGERKIT_PATCH_DIFF_TREE_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/number_text.h"
#include "core/tree.h"
#include "core/tree_checker.h"
#include "patch/diff_marks.h"
#include "patch/tree_compare.h"

namespace ledger
{
  // The steps a search for the common run of two arrays may take (about
  // the lengths times the edits); beyond, the elements are paired by
  // position instead.
  constexpr double diff_steps_bound = 5e7;
  // The reaches kept to walk back, (edits + 1)^2 of them: 32 MB at most.
  constexpr std::size_t diff_trace_bound = 4194304;

  class tree_diff
  {
  public:
    std::string who;

    // With REFERENCE, the plain walk: each member compared within a bound
    // of values before it is looked into, each node checked as the walk
    // reaches it.  Kept as the tests' measure of the first walk's marks.
    explicit tree_diff (const std::string& who_arg, bool reference_arg = false)
      : who (who_arg), reference (reference_arg), checker (who_arg),
        marks (who_arg)
    { }

    // The operations that turn A into B, as a column cell of objects.
    octave_value diff (const octave_value& a, const octave_value& b)
    {
      ops.clear ();
      tasks.clear ();
      if (reference)
        tasks.push_back (task { a, b, "", false });
      else
        {
          marks.walk (a, b);
          if (marks.differ (a, b))
            tasks.push_back (task { a, b, "", true });
        }
      while (! tasks.empty ())
        {
          octave_quit ();
          task t = std::move (tasks.back ());
          tasks.pop_back ();
          one (t);
        }
      Cell out (dim_vector (ops.size (), 1));
      for (std::size_t i = 0; i < ops.size (); i++)
        out(i) = ops[i];
      return octave_value (out);
    }

  private:
    struct task
    {
      octave_value a, b;
      std::string pointer;
      // Whether the first walk compared A and B as a pair.
      bool walked;
    };
    bool reference;
    std::vector<task> tasks;
    std::vector<octave_value> ops;
    tree_checker checker;
    diff_marks marks;
    object_rule rule;
    tree_compare cmp;
    // Values compared before a member is looked into instead: enough for
    // most leaves and small containers, few enough that a large one is
    // not compared again at every level on the way to its change.
    static constexpr long look = 256;

    void emit (const char *op, const std::string& path,
               const octave_value *value = nullptr)
    {
      const octave_idx_type n = value ? 3 : 2;
      Cell keys (dim_vector (n, 1)), values (dim_vector (n, 1));
      keys(0) = octave_value ("op");
      keys(1) = octave_value ("path");
      values(0) = octave_value (op);
      values(1) = octave_value (path);
      if (value)
        {
          // What is put in is checked whole, at its place.
          checker.check (*value, path);
          keys(2) = octave_value ("value");
          values(2) = *value;
        }
      ops.push_back (object_node (object_fields (), octave_value (keys),
                                  octave_value (values)));
    }

    // Whether the members X and Y of the pair T may differ.  PAIRED:
    // whether the first walk paired T's members, and so marked them.
    bool open (bool paired, const octave_value& x, const octave_value& y)
    {
      if (reference)
        return cmp.within (x, y, look) != tree_compare::verdict::same;
      if (&x.get_rep () == &y.get_rep ())
        return false;
      return ! paired || marks.differ (x, y);
    }

    void replace (const task& t)
    {
      if (! cmp.same (t.a, t.b))
        emit ("replace", t.pointer, &t.b);
    }

    // The node V checked alone at POINTER; its cells into KEYS and VALUES.
    node_kind checked (const octave_value& v, const std::string& pointer,
                       const Cell *& keys, const Cell *& values)
    {
      fault_at f;
      const node_kind k = check_node (rule, v, keys, values, f);
      if (f.what != tree_fault::none)
        raise_fault (who, f, pointer);
      return k;
    }

    static bool column (const Cell& c)
    {
      return c.ndims () == 2 && c.columns () == 1;
    }

    void one (const task& t)
    {
      if (&t.a.get_rep () == &t.b.get_rep ())
        return;
      // A pair the first walk did not make (the members of objects whose
      // keys moved, of arrays whose elements did) is walked now.
      if (! reference && ! t.walked)
        {
          marks.walk (t.a, t.b, t.pointer);
          if (! marks.differ (t.a, t.b))
            return;
        }
      const bool paired = ! reference && marks.paired (t.a, t.b);
      const Cell *ka = nullptr, *va = nullptr, *kb = nullptr, *vb = nullptr;
      const node_kind x = checked (t.a, t.pointer, ka, va);
      // The rule may hold a struct array's cells until its next call.
      const Cell keys_a = ka ? *ka : Cell (), values_a = va ? *va : Cell ();
      const node_kind y = checked (t.b, t.pointer, kb, vb);
      const Cell keys_b = kb ? *kb : Cell (), values_b = vb ? *vb : Cell ();
      if (x != y || x == node_kind::leaf)
        return replace (t);
      if (x == node_kind::array)
        {
          if (! is_cell (t.a) || ! is_cell (t.b) || ! column (values_a)
              || ! column (values_b))
            return replace (t);
          return array (t, values_a, values_b, paired);
        }
      if (! column (keys_a) || ! column (values_a) || ! column (keys_b)
          || ! column (values_b))
        return replace (t);
      object (t, keys_a, values_a, keys_b, values_b, paired);
    }

    // The texts of the keys K into OUT, and their places by text into AT;
    // false when a key is no text or is given twice.
    bool key_texts (const Cell& k, std::vector<std::string>& out,
                    std::unordered_map<std::string, octave_idx_type>& at,
                    const std::string& pointer)
    {
      out.resize (k.numel ());
      for (octave_idx_type i = 0; i < k.numel (); i++)
        {
          if (i % quit_every == 0)
            octave_quit ();
          fault_at f;
          if (! check_key (k.xelem (i), i, out[i], f))
            raise_fault (who, f, pointer);
          if (! is_text_row (k.xelem (i)))
            return false;
          const charNDArray c = chars_of (k.xelem (i));
          out[i].assign (c.data (), c.numel ());
          if (! at.emplace (out[i], i).second)
            return false;
        }
      return true;
    }

    // True when the keys K and L are the same texts in the same order.
    static bool same_keys (const Cell& k, const Cell& l)
    {
      if (k.numel () != l.numel ())
        return false;
      for (octave_idx_type i = 0; i < k.numel (); i++)
        {
          const octave_value& x = k.xelem (i);
          const octave_value& y = l.xelem (i);
          if (! is_text_row (x) || ! is_text_row (y))
            return false;
          const charNDArray p = chars_of (x), q = chars_of (y);
          if (p.numel () != q.numel ()
              || (p.numel () > 0
                  && std::memcmp (p.data (), q.data (), p.numel ()) != 0))
            return false;
        }
      return true;
    }

    // True when a key of K, all text, is given twice.
    static bool has_twice (const Cell& k)
    {
      std::vector<std::string> t (k.numel ());
      for (octave_idx_type i = 0; i < k.numel (); i++)
        {
          const charNDArray c = chars_of (k.xelem (i));
          t[i].assign (c.data (), c.numel ());
        }
      std::sort (t.begin (), t.end ());
      return std::adjacent_find (t.begin (), t.end ()) != t.end ();
    }

    void object (const task& t, const Cell& ka, const Cell& va,
                 const Cell& kb, const Cell& vb, bool paired)
    {
      // The same keys in the same order, as a copy or an edit of values
      // leaves them: only the members that differ are looked into.
      if (same_keys (ka, kb))
        {
          std::vector<octave_idx_type> changed;
          for (octave_idx_type i = 0; i < ka.numel (); i++)
            if (open (paired, va.xelem (i), vb.xelem (i)))
              changed.push_back (i);
          if (changed.empty ())
            return;
          if (has_twice (ka))
            return replace (t);
          std::string path;
          for (std::size_t c = changed.size (); c-- > 0; )
            {
              const charNDArray k = chars_of (ka.xelem (changed[c]));
              path = t.pointer;
              append_token (path, k.data (), k.numel ());
              tasks.push_back (task { va.xelem (changed[c]),
                                      vb.xelem (changed[c]), path, paired });
            }
          return;
        }
      std::vector<std::string> ta, tb;
      std::unordered_map<std::string, octave_idx_type> in_a, in_b;
      if (! key_texts (ka, ta, in_a, t.pointer)
          || ! key_texts (kb, tb, in_b, t.pointer))
        return replace (t);
      // The members of B that stay where they are: the longest run from
      // its first member that A holds in the same order.  Every other
      // member of A goes, and every later one of B is added at the end.
      std::size_t kept = 0;
      octave_idx_type prev = -1;
      while (kept < tb.size ())
        {
          const auto p = in_a.find (tb[kept]);
          if (p == in_a.end () || p->second < prev)
            break;
          prev = p->second;
          kept++;
        }
      std::vector<bool> stays (ta.size (), false);
      for (std::size_t j = 0; j < kept; j++)
        stays[in_a[tb[j]]] = true;
      std::string path;
      for (std::size_t i = 0; i < ta.size (); i++)
        if (! stays[i])
          {
            path = t.pointer;
            append_token (path, ta[i]);
            emit ("remove", path);
          }
      for (std::size_t j = kept; j < tb.size (); j++)
        {
          path = t.pointer;
          append_token (path, tb[j]);
          emit ("add", path, &vb.xelem (j));
        }
      for (std::size_t j = kept; j-- > 0; )
        {
          path = t.pointer;
          append_token (path, tb[j]);
          tasks.push_back (task { va.xelem (in_a[tb[j]]), vb.xelem (j),
                                  path, false });
        }
    }

    void array (const task& t, const Cell& a, const Cell& b, bool paired)
    {
      const octave_idx_type n = a.numel (), m = b.numel ();
      std::string path;
      if (n == m)
        {
          // Of the same length, as a copy or an edit of values leaves an
          // array: element by element.
          for (octave_idx_type i = n; i-- > 0; )
            if (open (paired, a.xelem (i), b.xelem (i)))
              {
                path = t.pointer;
                append_index (path, i);
                tasks.push_back (task { a.xelem (i), b.xelem (i), path,
                                        paired });
              }
          return;
        }
      octave_idx_type lo = 0, hi_a = n, hi_b = m;
      while (lo < n && lo < m && cmp.same (a.xelem (lo), b.xelem (lo)))
        if (++lo % quit_every == 0)
          octave_quit ();
      while (hi_a > lo && hi_b > lo
             && cmp.same (a.xelem (hi_a - 1), b.xelem (hi_b - 1)))
        {
          hi_a--;
          if (--hi_b % quit_every == 0)
            octave_quit ();
        }
      // Pairs (i in A, j in B) of equal elements between, in order.
      std::vector<std::pair<octave_idx_type, octave_idx_type>> match;
      common_run (a, b, lo, hi_a, lo, hi_b, match);
      match.emplace_back (hi_a, hi_b);
      octave_idx_type ai = lo, bj = lo, cur = lo;
      for (const auto& mt : match)
        {
          octave_quit ();
          const octave_idx_type da = mt.first - ai, db = mt.second - bj;
          const octave_idx_type k = std::min (da, db);
          for (octave_idx_type r = 0; r < k; r++)
            {
              path = t.pointer;
              append_index (path, bj + r);
              tasks.push_back (task { a.xelem (ai + r), b.xelem (bj + r),
                                      path, false });
            }
          for (octave_idx_type r = db; r < da; r++)
            {
              path = t.pointer;
              append_index (path, cur + k);
              emit ("remove", path);
            }
          for (octave_idx_type r = da; r < db; r++)
            {
              path = t.pointer;
              append_index (path, cur + r);
              emit ("add", path, &b.xelem (bj + r));
            }
          cur += db + 1;
          ai = mt.first + 1;
          bj = mt.second + 1;
        }
    }

    // The longest common run of equal elements of A[I0..I1) and B[J0..J1)
    // into MATCH, found by the shortest edit script: the furthest reach on
    // each diagonal, for one more edit at a time.  The reaches of every
    // step are kept to walk back.  A script that would take more than the
    // bound of steps leaves MATCH empty, and the elements are paired by
    // position instead.
    void common_run (const Cell& a, const Cell& b, octave_idx_type i0,
                     octave_idx_type i1, octave_idx_type j0,
                     octave_idx_type j1,
                     std::vector<std::pair<octave_idx_type,
                                           octave_idx_type>>& match)
    {
      const octave_idx_type na = i1 - i0, nb = j1 - j0;
      if (na == 0 || nb == 0)
        return;
      std::vector<std::uint64_t> ha (na), hb (nb);
      for (octave_idx_type i = 0; i < na; i++)
        {
          ha[i] = tree_hash (a.xelem (i0 + i));
          if (i % quit_every == 0)
            octave_quit ();
        }
      for (octave_idx_type j = 0; j < nb; j++)
        {
          hb[j] = tree_hash (b.xelem (j0 + j));
          if (j % quit_every == 0)
            octave_quit ();
        }
      const octave_idx_type most = na + nb;
      // V[most + k]: how far along A diagonal k (x - y) reaches.
      std::vector<octave_idx_type> V (2 * most + 3, 0);
      std::vector<octave_idx_type> trace;
      double steps = 0;
      octave_idx_type D = -1;
      for (octave_idx_type d = 0; d <= most && D < 0; d++)
        {
          octave_quit ();
          for (octave_idx_type k = -d; k <= d; k += 2)
            {
              octave_idx_type x
                = (k == -d || (k != d && V[most + k - 1] < V[most + k + 1]))
                  ? V[most + k + 1] : V[most + k - 1] + 1;
              octave_idx_type y = x - k;
              const octave_idx_type x0 = x;
              while (x < na && y < nb && ha[x] == hb[y])
                {
                  x++;
                  y++;
                }
              V[most + k] = x;
              steps += 1 + (x - x0);
              if (x >= na && y >= nb)
                D = d;
            }
          trace.insert (trace.end (), V.begin () + most - d,
                        V.begin () + most + d + 1);
          if (D < 0 && (steps > diff_steps_bound
                        || trace.size () > diff_trace_bound))
            return;
        }
      // Back from the end: the run of equal elements before each edit.
      octave_idx_type x = na, y = nb;
      for (octave_idx_type d = D; d >= 0; d--)
        {
          octave_idx_type px = 0, py = 0;
          if (d > 0)
            {
              // The reaches after d - 1 edits start at (d - 1)^2.
              const octave_idx_type *prev = trace.data () + (d - 1) * (d - 1);
              const octave_idx_type k = x - y;
              const octave_idx_type pk
                = (k == -d || (k != d && prev[k - 1 + d - 1] < prev[k + 1 + d - 1]))
                  ? k + 1 : k - 1;
              px = prev[pk + d - 1];
              py = px - pk;
            }
          while (x > px && y > py)
            {
              x--;
              y--;
              // A hash is no proof: an unequal pair is left to be changed.
              if (cmp.same (a.xelem (i0 + x), b.xelem (j0 + y)))
                match.emplace_back (i0 + x, j0 + y);
            }
          x = px;
          y = py;
        }
      std::reverse (match.begin (), match.end ());
    }
  };
}

#endif
