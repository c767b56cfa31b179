// The builder of a stream's records for a query that is a plain chain:
// after its first segment (which picks records: a wildcard, an index or a
// forward slice), segments of names and indices from 0 only, no filter, no
// descendant.  Such a query gives at most one node for each choice of a
// selector in each segment, so a record's results are slots numbered by
// those choices, in the order the evaluator gives them; each record's
// selected values are made straight into their slots while the rest is
// skipped, and no record's tree is made.  Where several members share a
// name the last one wins, as in the evaluator: a member met again empties
// the slots below it before it is read.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_PICK_BUILDER_H
#define LEDGERKIT_READER_PICK_BUILDER_H

#include <octave/oct.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/options.h"
#include "query/compiled.h"
#include "reader/grammar.h"
#include "reader/select_plan.h"
#include "reader/tree_builder.h"

namespace ledger
{
  // The slots of a record: one bit each, at most 64.
  using slot_set = uint64_t;

  class chain_plan
  {
  public:
    // Whether Q is such a chain (and its slots are few enough).
    static bool fits (const query::compiled& q)
    {
      if (q.paths.size () != 1 || q.paths[0].segments.empty ())
        return false;
      const std::vector<query::segment>& segs = q.paths[0].segments;
      const query::segment& first = segs[0];
      if (first.descendant || first.selectors.size () != 1)
        return false;
      const query::selector& s = first.selectors[0];
      const bool records
        = s.kind == query::selector_kind::wildcard
          || (s.kind == query::selector_kind::index && s.index >= 0)
          || (s.kind == query::selector_kind::slice && s.step > 0
              && (! s.has_start || s.start >= 0)
              && (! s.has_end || s.end >= 0));
      if (! records)
        return false;
      std::size_t slots = 1;
      for (std::size_t k = 1; k < segs.size (); k++)
        {
          if (segs[k].descendant || segs[k].selectors.empty ())
            return false;
          for (const query::selector& sel : segs[k].selectors)
            if (sel.kind != query::selector_kind::name
                && ! (sel.kind == query::selector_kind::index
                      && sel.index >= 0))
              return false;
          slots *= segs[k].selectors.size ();
          if (slots > 64)
            return false;
        }
      return true;
    }

    // Q must fit.
    explicit chain_plan (const query::compiled& q)
      : records (q), segs (&q.paths[0].segments)
    {
      const std::size_t levels = segs->size ();
      stride.assign (levels + 1, 1);
      for (std::size_t k = levels - 1; k >= 1; k--)
        stride[k-1] = stride[k] * (*segs)[k].selectors.size ();
    }

    // The segments after the first: a record is at level 0, a value the
    // query selects at level depth ().
    std::size_t depth () const { return segs->size () - 1; }

    // Whether record I of the file is picked.
    bool picks (std::size_t i) const
    {
      return ! records.element (records.root ().active, i).skipped ();
    }

    // The slots reached by the child (a member NAME, or an element I when
    // I is 0 or more) of a node at LEVEL reached at the slots AT: each is
    // the first of the slots below it.
    slot_set child (std::size_t level, slot_set at, std::string_view name,
                    int64_t i) const
    {
      const query::segment& seg = (*segs)[level + 1];
      slot_set to = 0;
      const std::size_t n = seg.selectors.size ();
      for (std::size_t s = 0; s < n; s++)
        {
          const query::selector& sel = seg.selectors[s];
          const bool hit = i < 0 ? sel.kind == query::selector_kind::name
                                   && sel.name == name
                                 : sel.kind == query::selector_kind::index
                                   && sel.index == i;
          if (hit)
            to |= at << (s * stride[level + 1]);
        }
      return to;
    }

    // The slots below those of AT at LEVEL (each the first of its own).
    slot_set below (std::size_t level, slot_set at) const
    {
      const std::size_t width = stride[level];
      if (width == 1)
        return at;
      const slot_set run = width >= 64 ? ~slot_set (0)
                                       : (slot_set (1) << width) - 1;
      slot_set all = 0;
      for (slot_set a = at; a; a &= a - 1)
        all |= run << __builtin_ctzll (a);
      return all;
    }

  private:
    select_plan records;
    const std::vector<query::segment> *segs;
    // The slots below one choice at each level.
    std::vector<std::size_t> stride;
  };

  // The selected values of the records read and not yet given, in
  // order, and how many each record has: kept by the stream, so that the
  // records a Ctrl-C leaves for the next read keep theirs.
  struct picked_store
  {
    std::vector<octave_value> values;
    std::vector<uint32_t> counts;

    // Only the first RECORDS records' values stay.
    void keep (std::size_t records)
    {
      if (records >= counts.size ())
        return;
      std::size_t n = 0;
      for (std::size_t i = 0; i < records; i++)
        n += counts[i];
      counts.resize (records);
      values.resize (n);
    }

    // The values of the first RECORDS records, taken out as a column.
    Cell take (std::size_t records)
    {
      records = std::min (records, counts.size ());
      std::size_t n = 0;
      for (std::size_t i = 0; i < records; i++)
        n += counts[i];
      Cell c (dim_vector (n, 1));
      for (std::size_t i = 0; i < n; i++)
        c.xelem (i) = std::move (values[i]);
      values.erase (values.begin (), values.begin () + n);
      counts.erase (counts.begin (), counts.begin () + records);
      return c;
    }
  };

  class pick_builder
  {
  public:
    // Empty for a value not made.
    using value = std::optional<octave_value>;

    // What is read next: skipped, made whole, or a container at LEVEL
    // (below the record) reached at the slots AT.
    struct target
    {
      slot_set at = 0;
      std::size_t level = 0;
      bool whole = false;

      bool skipped () const { return ! whole && at == 0; }
    };

    struct mark
    {
      std::size_t frames;
      std::size_t made;
      std::size_t skip_depth;
      std::size_t whole_depth;
      target next;
    };

    explicit pick_builder (const settings& options) : inner (options) { }

    // Before a stream's batch: each value read is a record, the first of
    // them record FIRST of the file.
    void start_records (const chain_plan *p, std::size_t first,
                        picked_store *to)
    {
      plan = p;
      store = to;
      record = first;
      next = record_target ();
    }

    bool skipping () const
    {
      return skip_depth > 0 || (whole_depth == 0 && next.skipped ());
    }

    value skipped () { return passed (); }

    value text (const char *bytes, std::size_t n)
    {
      // A record's selected texts are mostly the same few words.
      return made () ? value (inner.word (bytes, n)) : passed ();
    }

    value key (std::string_view name)
    {
      if (skip_depth > 0)
        return value ();
      if (whole_depth > 0)
        return inner.key (name);
      frame& top = frames.back ();
      top.object = true;
      aim (top, name, -1);
      return value ();
    }

    value boolean (bool b)
    {
      return made () ? value (inner.boolean (b)) : passed ();
    }
    value null () { return made () ? value (inner.null ()) : passed (); }
    value real (double d)
    {
      return made () ? value (inner.real (d)) : passed ();
    }
    value int64 (int64_t v)
    {
      return made () ? value (inner.int64 (v)) : passed ();
    }
    value uint64 (uint64_t v)
    {
      return made () ? value (inner.uint64 (v)) : passed ();
    }

    value empty_array ()
    {
      const bool keep = close (opened);
      return keep ? value (inner.empty_array ()) : passed ();
    }
    value empty_object ()
    {
      const bool keep = close (opened);
      return keep ? value (inner.empty_object ()) : passed ();
    }

    mark open ()
    {
      if (frames.empty () && skip_depth == 0 && whole_depth == 0)
        filled = 0;
      opened = { frames.size (), inner.open (), skip_depth, whole_depth,
                 next };
      if (skipping ())
        skip_depth++;
      else if (whole_depth > 0 || next.whole)
        whole_depth++;
      else
        {
          frames.push_back ({ next.at, next.level, 0, false, {} });
          aim (frames.back (), std::string_view (), 0);
        }
      return opened;
    }

    void push (value&& v)
    {
      if (skip_depth > 0)
        return;
      if (whole_depth > 0)
        {
          inner.push (std::move (*v));
          return;
        }
      frame& top = frames.back ();
      if (v && v->is_defined ())
        {
          // A value selected: into each of its slots, in place of an
          // earlier member of the same name.
          for (slot_set a = top.child.at; a; a &= a - 1)
            slots[__builtin_ctzll (a)] = *v;
          filled |= top.child.at;
        }
      if (! top.object)
        aim (top, std::string_view (), ++top.count);
    }

    value array (const mark& base)
    {
      return close (base) ? value (inner.array (base.made)) : passed ();
    }
    value object (const mark& base)
    {
      return close (base) ? value (inner.object (base.made)) : passed ();
    }
    void drop (const mark& base)
    {
      close (base);
      next = base.next;
      inner.drop (base.made);
    }

    // Called once for each record read whole: its selected values go to
    // the store, and the record is an undefined value.
    octave_value result (const value& v)
    {
      if (! v)
        return octave_value ();
      if (v->is_defined ())
        {
          // A record picked whole.
          slots[0] = *v;
          filled = 1;
        }
      store->counts.push_back (__builtin_popcountll (filled));
      for (slot_set a = filled; a; a &= a - 1)
        {
          const int i = __builtin_ctzll (a);
          store->values.push_back (std::move (slots[i]));
          slots[i] = octave_value ();
        }
      filled = 0;
      record++;
      next = record_target ();
      return octave_value ();
    }

  private:
    // A container below the record reached at slots: those, its level,
    // how many elements so far, whether it is an object, and what its
    // child being read reaches.
    struct frame
    {
      slot_set at;
      std::size_t level;
      std::size_t count;
      bool object;
      target child;
    };

    tree_builder inner;
    const chain_plan *plan = nullptr;
    picked_store *store = nullptr;
    std::vector<frame> frames;
    std::size_t skip_depth = 0;
    std::size_t whole_depth = 0;
    target next;
    mark opened {};
    std::size_t record = 0;
    // The selected values of the record being read, by slot.
    std::array<octave_value, 64> slots;
    slot_set filled = 0;

    target record_target () const
    {
      target t;
      if (plan->picks (record))
        {
          t.at = 1;
          t.whole = plan->depth () == 0;
        }
      return t;
    }

    // What the child NAME (an element I when I is 0 or more) of TOP
    // reaches; a member of a level above the last empties the slots below
    // it, for it stands for any member of the same name before it.
    void aim (frame& top, std::string_view name, int64_t i)
    {
      // Made whole here and stored once: a store of its fields one by one
      // and a read of it whole right after would stall.
      target t;
      t.level = top.level + 1;
      t.at = plan->child (top.level, top.at, name, i);
      t.whole = t.at != 0 && t.level == plan->depth ();
      if (t.at)
        filled &= ~plan->below (t.level, t.at);
      top.child = t;
      next = t;
    }

    // Whether the value read now is made.
    bool made () const
    {
      return skip_depth == 0 && (whole_depth > 0 || next.whole);
    }

    // A value not made: nothing in its container, and an undefined value
    // for a record, so that one with nothing selected costs nothing.
    value passed ()
    {
      if (frames.empty () && skip_depth == 0 && whole_depth == 0)
        return value (octave_value ());
      return value ();
    }

    // Back to the state before BASE's container was opened; true when it
    // was made whole.
    bool close (const mark& base)
    {
      const bool whole = whole_depth > base.whole_depth;
      frames.resize (base.frames);
      skip_depth = base.skip_depth;
      whole_depth = base.whole_depth;
      return whole;
    }
  };

  // The reader of a stream's records for a chain query.
  using pick_parser = basic_parser<pick_builder>;
}

#endif
