// What a selective read keeps: from the compiled query, for each child of a
// node read, whether any segment still active there can select it or
// descend into it.  A child no segment can reach is skipped (checked, not
// made); one that is selected, or that a filter or a descendant segment
// looks into, is made whole; any other is made only where its own children
// are kept.  The query's evaluator then runs on what was made, so the
// decisions need only be safe, never exact: when in doubt, keep.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_SELECT_PLAN_H
#define LEDGERKIT_READER_SELECT_PLAN_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "query/compiled.h"

namespace ledger
{
  // What is kept of one value about to be read.
  struct select_node
  {
    // The segments (bit K for segment K) that apply to its children.
    uint64_t active = 0;
    // Made whole, all it holds.
    bool whole = false;

    bool skipped () const { return ! whole && active == 0; }
  };

  class select_plan
  {
  public:
    // A query that keeps the whole document: too many segments to follow,
    // or a filter that looks at the root, which may be anywhere.
    explicit select_plan (const query::compiled& q) : steps (&q.paths[0])
    {
      const std::size_t n = steps->segments.size ();
      keep_all = n == 0 || n >= 64;
      for (const query::path& p : q.paths)
        if (&p != steps && ! p.from_current)
          keep_all = true;
    }

    select_node root () const
    {
      select_node r;
      r.whole = keep_all;
      r.active = keep_all ? 0 : 1;
      return r;
    }

    // The member NAME of an object whose children ACTIVE applies to.
    select_node member (uint64_t active, std::string_view name) const
    {
      return child (active, name, -1);
    }

    // The element I of an array.
    select_node element (uint64_t active, std::size_t i) const
    {
      return child (active, std::string_view (), static_cast<int64_t> (i));
    }

  private:
    const query::path *steps;
    bool keep_all = false;

    // The child named NAME (an element when I is 0 or more).
    select_node child (uint64_t active, std::string_view name,
                       int64_t i) const
    {
      select_node c;
      const std::size_t n = steps->segments.size ();
      for (std::size_t k = 0; active >> k; k++)
        {
          if (! ((active >> k) & 1))
            continue;
          const query::segment& s = steps->segments[k];
          if (s.descendant)
            {
              c.whole = true;
              return c;
            }
          for (const query::selector& sel : s.selectors)
            {
              if (! reaches (sel, name, i))
                continue;
              if (sel.kind == query::selector_kind::filter || k + 1 == n)
                {
                  c.whole = true;
                  return c;
                }
              c.active |= uint64_t (1) << (k + 1);
            }
        }
      return c;
    }

    // Whether SEL may select the child NAME or I: negative indices and
    // slices that count from the end need the array's length, which is
    // not known while it is read, so they reach every element.
    static bool reaches (const query::selector& sel, std::string_view name,
                         int64_t i)
    {
      switch (sel.kind)
        {
        case query::selector_kind::name:
          return i < 0 && name == sel.name;
        case query::selector_kind::wildcard:
        case query::selector_kind::filter:
          return true;
        case query::selector_kind::index:
          return i >= 0 && (sel.index < 0 || sel.index == i);
        case query::selector_kind::slice:
          return i >= 0 && in_slice (sel, i);
        }
      return true;
    }

    static bool in_slice (const query::selector& sel, int64_t i)
    {
      if (sel.step <= 0 || (sel.has_start && sel.start < 0)
          || (sel.has_end && sel.end < 0))
        return sel.step != 0;
      const int64_t start = sel.has_start ? sel.start : 0;
      if (i < start || (sel.has_end && i >= sel.end))
        return false;
      return (i - start) % sel.step == 0;
    }
  };
}

#endif
