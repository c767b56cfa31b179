// "Select" on a stream: the query runs over the array of all the records of
// the file, a batch at a time.  Each batch is read with the records the
// query cannot reach skipped, and the query is run on the batch with its
// first segment's positions moved by the number of records before it, so
// that $[10] is record 11 of the whole file; a query that is a plain chain
// has each record's values made as it is read instead (reader/
// pick_builder.h), kept by record until given.  A query that needs the whole
// file at once (at its start a descendant segment, a list of selectors or a
// position counted from the end; a filter that looks at the root; the root
// itself) is refused.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_STREAM_SELECT_RECORDS_H
#define LEDGERKIT_STREAM_SELECT_RECORDS_H

#include <octave/oct.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/options.h"
#include "query/compiled.h"
#include "reader/pick_builder.h"
#include "reader/select_builder.h"
#include "reader/select_plan.h"
#include "reader/select_read.h"

namespace ledger
{
  // What a stream with "Select" keeps, as a part of the stream
  // (stream/stream_state.h): its query, and the number of records given
  // out before the next batch.
  struct record_selection
  {
    shared_query q;
    select_plan plan;
    // A query that is a plain chain: each record's selected values made
    // as it is read (reader/pick_builder.h), no evaluation per batch.
    std::optional<chain_plan> chain;
    picked_store picked;
    std::size_t given = 0;

    explicit record_selection (const shared_query& query)
      : q (query), plan (*query)
    {
      if (chain_plan::fits (*query))
        chain.emplace (*query);
    }
  };

  // The query of the option "Select" of a stream WHO opens, refused in the
  // words above when it needs the whole file.
  inline shared_query
  stream_query (const char *who, const settings& options)
  {
    const shared_query q = selection_of (who, options);
    bool whole = q->paths[0].segments.empty ();
    for (const query::path& p : q->paths)
      if (&p != &q->paths[0] && ! p.from_current)
        whole = true;
    if (! whole)
      {
        // Selectors in a list give their records in the list's order,
        // which batches read one after another cannot.
        const query::segment& first = q->paths[0].segments[0];
        whole = first.descendant || first.selectors.size () > 1;
        for (const query::selector& sel : first.selectors)
          if ((sel.kind == query::selector_kind::index && sel.index < 0)
              || (sel.kind == query::selector_kind::slice
                  && (sel.step < 0 || (sel.has_start && sel.start < 0)
                      || (sel.has_end && sel.end < 0))))
            whole = true;
      }
    if (whole)
      error_with_id ("ledgerkit:query", "%s: the query '%s' needs the whole "
                     "file at once (the root; at its start '..', a list of "
                     "selectors or a position from the end; '$' in a "
                     "filter): read the file with loadledger to ask it",
                     who, q->text.c_str ());
    return q;
  }

  // Q with the positions of its first segment moved back by SHIFT records:
  // a position before the batch selects nothing in it.
  inline query::compiled
  shifted_query (const query::compiled& q, std::size_t shift)
  {
    query::compiled moved = q;
    const int64_t by = static_cast<int64_t> (shift);
    for (query::selector& sel : moved.paths[0].segments[0].selectors)
      if (sel.kind == query::selector_kind::index)
        sel.index = sel.index >= by ? sel.index - by : query::max_integer;
      else if (sel.kind == query::selector_kind::slice && sel.step > 0)
        {
          // The first position of the slice at or after the batch's first.
          int64_t start = sel.has_start ? sel.start : 0;
          if (start < by)
            start += (by - start + sel.step - 1) / sel.step * sel.step;
          sel.has_start = true;
          sel.start = start - by;
          if (sel.has_end)
            sel.end = std::max<int64_t> (sel.end - by, 0);
        }
    return moved;
  }

  // What the query selects in the records RECS of a batch, the first of
  // them record FIRST of the file.
  inline octave_value
  selected_records (record_selection& sel, const Cell& recs,
                    std::size_t first, bool plain, const char *who)
  {
    if (sel.chain)
      return given_values (sel.picked.take (recs.numel ()), plain);
    if (first == 0)
      return selected_values (*sel.q, octave_value (recs), plain, who);
    return selected_values (shifted_query (*sel.q, first), octave_value (recs),
                            plain, who);
  }

  // Before a batch is read by PARSER: nothing to do but with "Select",
  // where the records from FIRST on are read for the query.
  template <typename parser_type>
  void
  prepare_records (parser_type&, record_selection *, std::size_t)
  { }

  inline void
  prepare_records (select_parser& parser, record_selection *sel,
                   std::size_t first)
  {
    parser.builder_used ().start_records (&sel->plan, first);
  }

  inline void
  prepare_records (pick_parser& parser, record_selection *sel,
                   std::size_t first)
  {
    parser.builder_used ().start_records (&*sel->chain, first,
                                          &sel->picked);
  }

  // After a batch: the values of the records it leaves read and not yet
  // given, RECORDS of them, stay; those of a record read and then not
  // taken (a document that may go on, a batch that consumed nothing) go.
  inline void
  settle_records (record_selection *sel, std::size_t records)
  {
    if (sel && sel->chain)
      sel->picked.keep (records);
  }
}

#endif
