// A text compared with a tree while the reader's grammar reads it, with
// no tree made: the verdict of reading the text into a tree and asking
// kept_equal, which stays the reference (tests/keep.tst and
// fuzz/keep_fuzz.cc hold them side by side).  A "Keep" write asks it of
// the old text's spans while editing and of the whole edited text before
// anything is written.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_KEPT_COMPARE_H
#define LEDGERKIT_WRITER_KEPT_COMPARE_H

#include <octave/oct.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_compare.h"
#include "core/number_text.h"
#include "core/options.h"
#include "core/tree.h"
#include "reader/grammar.h"
#include "reader/tree_builder.h"
#include "writer/kept_equal.h"
#include "writer/kept_text.h"

namespace ledger
{
  // How an old text is read: as a file of the user's, whatever the call's
  // options say.
  inline settings
  kept_reading ()
  {
    settings r;
    r.comments = true;
    r.commas = true;
    r.infnan = true;
    r.max_depth = depth_limit;
    return r;
  }

  // The builder that compares: each value the grammar reads is held
  // against the value of the tree at the same place (the same position in
  // an array, the member of the same position and key in an object), found
  // by walking the tree alongside.  A difference is local: the values
  // around it are still compared, so that a "Keep" edit learns of every
  // value of the old text (numbered in the text's order, as kept_text
  // numbers them) whether it equals the tree's at its place.  An array the
  // tree holds in a form of its own (a numeric array, ...) is read into a
  // tree when it closes and compared as kept_equal does.
  class compare_builder
  {
  public:
    using value = bool;
    using mark = std::size_t;

    explicit compare_builder (const settings&) { }

    // Before the read: the text, the scanner reading it (for the places
    // of brackets), the tree and whether a non-finite number of the tree
    // is equal to null.
    void start (std::string_view t, const scanner *s,
                const octave_value *root, bool nulls)
    {
      source = t;
      at = s;
      top = root;
      nan_as_null = nulls;
    }

    // To record what is learnt of each value into KNOWN.
    void record (kept_verdicts *known) { learnt = known; }

    // The whole text's verdict: the first value's.
    bool same () const { return root_same; }

    bool skipping () const
    {
      return skip > 0 || (! frames.empty () && frames.back ().whole);
    }

    value text (const char *bytes, std::size_t n)
    {
      const octave_value *b = expected ();
      if (! b)
        return leaf (b, false);
      if (const charNDArray *y = chars_in_place (*b))
        return leaf (b, y->dims ()(0) <= 1 && same_bytes (*y, bytes, n));
      bool ok = b->is_string () && b->rows () <= 1;
      if (ok)
        ok = same_bytes (chars_of (*b), bytes, n);
      return leaf (b, ok);
    }

    value key (std::string_view name)
    {
      if (skipping ())
        return true;
      frame& f = frames.back ();
      const std::size_t j = f.done / 2;
      f.key_same = false;
      if (j < f.count)
        {
          const octave_value& k = f.keys->xelem (j);
          const charNDArray *c = chars_in_place (k);
          double imag;
          if (c && c->ndims () == 2 && c->dims ()(0) <= 1)
            f.key_same = same_bytes (*c, name.data (), name.size ());
          else
            f.key_same = key_text (k, key_scratch, imag) == tree_fault::none
                         && key_scratch == name;
        }
      if (! f.key_same)
        f.same = false;
      return true;
    }

    value boolean (bool v)
    {
      const octave_value *b = expected ();
      return leaf (b, b && b->islogical () && b->numel () == 1
                      && truth (*b) == v);
    }

    value null ()
    {
      const octave_value *b = expected ();
      return leaf (b, b && (is_null_node (*b)
                            || (nan_as_null && is_number_leaf (*b)
                                && ! std::isfinite (b->double_value ()))));
    }

    value real (double d)
    {
      compare_detail::exact x { compare_detail::exact::real, 0, 0, d };
      return number (x);
    }
    value int64 (int64_t v)
    {
      compare_detail::exact x { compare_detail::exact::sint, v, 0, 0 };
      return number (x);
    }
    value uint64 (uint64_t v)
    {
      compare_detail::exact x { compare_detail::exact::sint, 0, v, 0 };
      if (v > std::uint64_t (INT64_MAX))
        x.form = compare_detail::exact::uint;
      else
        x.i = std::int64_t (v);
      return number (x);
    }

    value empty_array () { return close (); }
    value empty_object () { return close (); }

    mark open ()
    {
      if (skipping ())
        {
          // Within a value compared otherwise: only counted.
          note (nullptr, false);
          skip++;
          return 0;
        }
      const octave_value *b = expected ();
      frame f;
      f.node = nodes;
      f.begin = at->cursor () - 1;
      f.b = b;
      note (b, false);
      if (! b)
        {
          skip++;
          return 0;
        }
      if (source[f.begin] == '[')
        {
          if (! is_cell (*b))
            f.whole = true;
          else
            {
              f.values = &cell_of (*b);
              f.count = f.values->numel ();
            }
        }
      else
        {
          const Cell *k, *v;
          octave_value bad;
          if (! b->isstruct () || is_null_node (*b)
              || rule.cells (*b, k, v, bad) != tree_fault::none)
            {
              skip++;
              return 0;
            }
          // In place in the tree, which outlives the read.
          f.object = true;
          f.keys = k;
          f.values = v;
          f.count = k->numel ();
        }
      frames.push_back (f);
      return 0;
    }

    void push (value&&)
    {
      if (skip == 0 && ! frames.empty ())
        frames.back ().done++;
    }

    value array (mark) { return close (); }
    value object (mark) { return close (); }
    value lines (mark) { return true; }
    void drop (mark) { root_same = false; }

    static octave_value result (const value& v) { return octave_value (v); }

  private:
    // A container being read: its node, the tree's value B and its
    // members, how many were read (an object's key and value each count),
    // whether all so far were the same, where it began.
    struct frame
    {
      std::size_t node = 0;
      const octave_value *b = nullptr;
      bool object = false;
      bool whole = false;
      bool same = true;
      bool key_same = true;
      const Cell *keys = nullptr;
      const Cell *values = nullptr;
      std::size_t count = 0;
      std::size_t done = 0;
      std::size_t begin = 0;
    };

    std::string_view source;
    const scanner *at = nullptr;
    const octave_value *top = nullptr;
    bool nan_as_null = false;
    bool root_same = false;
    std::size_t nodes = 0;  // the values met so far
    int skip = 0;           // depth within a value not compared here
    std::vector<frame> frames;
    kept_verdicts *learnt = nullptr;
    object_rule rule;
    std::string key_scratch;

    // The tree's value at the place of the value being read; null where
    // the tree has none.
    const octave_value *expected ()
    {
      if (skipping ())
        return nullptr;
      if (frames.empty ())
        return nodes == 0 ? top : nullptr;
      const frame& f = frames.back ();
      const std::size_t j = f.object ? f.done / 2 : f.done;
      if (j >= f.count || (f.object && ! f.key_same))
        return nullptr;
      return &f.values->xelem (j);
    }

    static bool same_bytes (const charNDArray& c, const char *bytes,
                            std::size_t n)
    {
      return static_cast<std::size_t> (c.numel ()) == n
             && (n == 0 || std::memcmp (c.data (), bytes, n) == 0);
    }

    // A value met: node NODES, compared with B (null for none).
    void note (const octave_value *b, bool ok)
    {
      if (learnt)
        {
          learnt->same.push_back (ok);
          learnt->paired.push_back (b);
          learnt->ends.push_back (0);
          learnt->sizes.push_back (0);
        }
      nodes++;
    }

    // The verdict OK of a value of its own (node NODE) made.
    void settle (std::size_t node, bool ok)
    {
      if (learnt)
        learnt->same[node] = ok;
      if (node == 0)
        root_same = ok;
      if (! ok && ! frames.empty () && ! frames.back ().whole)
        frames.back ().same = false;
    }

    value leaf (const octave_value *b, bool ok)
    {
      if (skipping ())
        {
          note (nullptr, false);
          return true;
        }
      const std::size_t node = nodes;
      note (b, ok);
      settle (node, ok);
      return true;
    }

    value number (const compare_detail::exact& x)
    {
      const octave_value *b = expected ();
      if (b && x.form == compare_detail::exact::real && is_double_scalar (*b))
        {
          // The common case, as compare_numbers has it: NaN is NaN.
          const double y = b->scalar_value ();
          return leaf (b, x.d == y || (std::isnan (x.d) && std::isnan (y)));
        }
      return leaf (b, b && is_number_leaf (*b) && compare_numbers (x, *b) == 0);
    }

    // A container closed: the same when all its members were there and
    // the same, or, read whole, when kept_equal finds its tree the same.
    value close ()
    {
      if (skip > 0)
        {
          // A container of no value of the tree's makes its own different.
          if (--skip == 0 && ! frames.empty () && ! frames.back ().whole)
            frames.back ().same = false;
          return true;
        }
      const frame f = frames.back ();
      frames.pop_back ();
      bool ok;
      if (f.whole)
        {
          const std::string_view span
            = source.substr (f.begin, at->cursor () - f.begin);
          json_parser p (span, kept_reading ());
          auto root = p.parse ();
          const octave_value a = p.result (root);
          kept_equal same_value (nan_as_null);
          ok = p.error_message ().empty () && same_value (a, *f.b);
        }
      else
        ok = f.same && (f.object ? f.done / 2 : f.done) == f.count;
      if (learnt)
        {
          learnt->ends[f.node] = at->cursor ();
          learnt->sizes[f.node] = nodes - f.node;
        }
      settle (f.node, ok);
      return true;
    }
  };

  // TEXT read (as an old text is read) against the tree VALUE, the
  // verdict on each of its values into KNOWN; the text's fault, or "".
  inline std::string
  compare_text (std::string_view text, const octave_value& value, bool nulls,
                kept_verdicts& known)
  {
    basic_parser<compare_builder> p (text, kept_reading ());
    p.builder_used ().start (text, &p, &value, nulls);
    known.expect (text.size ());
    p.builder_used ().record (&known);
    p.parse ();
    return p.error_message ();
  }

  // Whether TEXT reads (as an old text is read) as the tree VALUE; a
  // fault of the text, with its message in FAULT, is a difference.
  inline bool
  text_is (std::string_view text, const octave_value& value, bool nulls,
           std::string *fault = nullptr)
  {
    basic_parser<compare_builder> p (text, kept_reading ());
    p.builder_used ().start (text, &p, &value, nulls);
    p.parse ();
    if (fault)
      *fault = p.error_message ();
    return p.error_message ().empty () && p.builder_used ().same ();
  }
}

#endif
