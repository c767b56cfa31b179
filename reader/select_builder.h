// The builder of a selective read: the tree of what a query may select or
// look at, the rest of the text checked by the grammar and not made.  A
// skipped member of an object is left out; a skipped element of an array
// is a null in its place, so that positions and lengths stay those of the
// text (no selector reaches it: select_plan decides that).
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_SELECT_BUILDER_H
#define LEDGERKIT_READER_SELECT_BUILDER_H

#include <octave/oct.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/options.h"
#include "reader/grammar.h"
#include "reader/select_plan.h"
#include "reader/tree_builder.h"

namespace ledger
{
  class select_builder
  {
  public:
    // Empty for a value not made.
    using value = std::optional<octave_value>;

    // The builder's state before a container was opened.
    struct mark
    {
      std::size_t frames;
      std::size_t made;
      std::size_t skip_depth;
      std::size_t whole_depth;
    };

    explicit select_builder (const settings& options) : inner (options) { }

    // Before the read: what to keep.
    void start (const select_plan *p)
    {
      plan = p;
      next = p->root ();
    }

    // Before a stream's batch: each value read is a record, an element of
    // the array of all records, the first of them element FIRST.
    void start_records (const select_plan *p, std::size_t first)
    {
      plan = p;
      records = true;
      record = first;
      next = plan->element (plan->root ().active, record);
    }

    bool skipping () const
    {
      return skip_depth > 0 || (whole_depth == 0 && next.skipped ());
    }

    // A value passed over whole.
    value skipped () { return passed (); }

    value text (const char *bytes, std::size_t n)
    {
      if (skipping ())
        return passed ();
      return inner.text (bytes, n);
    }

    value key (std::string_view name)
    {
      if (skip_depth > 0)
        return value ();
      if (whole_depth > 0)
        return inner.key (name);
      frame& top = frames.back ();
      top.object = true;
      next = plan->member (top.active, name);
      if (next.skipped ())
        return value ();
      return inner.key (name);
    }

    value boolean (bool b)
    {
      return skipping () ? passed () : value (inner.boolean (b));
    }
    value null () { return skipping () ? passed () : value (inner.null ()); }
    value real (double d)
    {
      return skipping () ? passed () : value (inner.real (d));
    }
    value int64 (int64_t v)
    {
      return skipping () ? passed () : value (inner.int64 (v));
    }
    value uint64 (uint64_t v)
    {
      return skipping () ? passed () : value (inner.uint64 (v));
    }

    // Called right after open, which they undo.
    value empty_array ()
    {
      const bool skip = close (opened);
      return skip ? passed () : value (inner.empty_array ());
    }
    value empty_object ()
    {
      const bool skip = close (opened);
      return skip ? passed () : value (inner.empty_object ());
    }

    mark open ()
    {
      opened = { frames.size (), inner.open (), skip_depth, whole_depth };
      if (skipping ())
        skip_depth++;
      else if (whole_depth > 0 || next.whole)
        whole_depth++;
      else
        {
          frames.push_back ({ next.active, 0, false });
          next = plan->element (next.active, 0);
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
      if (v)
        inner.push (std::move (*v));
      else if (! top.object)
        inner.push (inner.null ());
      if (! top.object)
        next = plan->element (top.active, ++top.count);
    }

    value array (const mark& base)
    {
      if (close (base))
        return passed ();
      return inner.array (base.made);
    }
    value object (const mark& base)
    {
      if (close (base))
        return passed ();
      return inner.object (base.made);
    }
    value lines (const mark& base)
    {
      close (base);
      return inner.lines (base.made);
    }
    void drop (const mark& base)
    {
      close (base);
      inner.drop (base.made);
    }

    // Called once for each value read whole (a record of a stream), and
    // after a fault.
    octave_value result (const value& v)
    {
      if (! v)
        return octave_value ();
      if (records)
        next = plan->element (plan->root ().active, ++record);
      return *v;
    }

  private:
    // A container partly kept: the segments that apply to its children,
    // how many elements it has so far, and whether it is an object.
    struct frame
    {
      uint64_t active;
      std::size_t count;
      bool object;
    };

    tree_builder inner;
    const select_plan *plan = nullptr;
    std::vector<frame> frames;
    // Containers open inside a skipped one, and inside one kept whole.
    std::size_t skip_depth = 0;
    std::size_t whole_depth = 0;
    // What is kept of the value about to be read, in a container partly
    // kept.
    select_node next;
    mark opened {};
    // Reading a stream's records, and the index of the next.
    bool records = false;
    std::size_t record = 0;

    // A value skipped: nothing where it stands in a container, and a null
    // for a record skipped whole, which keeps the records' positions (the
    // document itself is never skipped).
    value passed ()
    {
      if (frames.empty () && skip_depth == 0 && whole_depth == 0)
        return value (inner.null ());
      return value ();
    }

    // Back to the state before BASE's container was opened; true when that
    // container was skipped.
    bool close (const mark& base)
    {
      const bool skipped = skip_depth > base.skip_depth;
      frames.resize (base.frames);
      skip_depth = base.skip_depth;
      whole_depth = base.whole_depth;
      return skipped;
    }
  };

  // The reader of the tree a query needs.
  using select_parser = basic_parser<select_builder>;
}

#endif
