// A selective read ("Select"): the text checked whole, the tree of what the
// query may select or look at made, and the query run on it, so that the
// values are those ledgerquery gives of the whole tree, in its order.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_SELECT_READ_H
#define LEDGERKIT_READER_SELECT_READ_H

#include <octave/oct.h>
#include <octave/parse.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"
#include "query/cache.h"
#include "query/compiled.h"
#include "query/evaluator.h"
#include "reader/grammar.h"
#include "reader/select_builder.h"
#include "reader/select_plan.h"

namespace ledger
{
  using shared_query = std::shared_ptr<const query::compiled>;

  // The compiled query of the option "Select", a fault raised in WHO's
  // name: before anything is read.
  inline shared_query
  selection_of (const char *who, const settings& options)
  {
    return query::cached_query (options.select, who);
  }

  // The values selected, a column cell; with "Plain" as the ordinary
  // values ledgerplain makes of that cell.
  inline octave_value
  given_values (const Cell& values, bool plain)
  {
    if (! plain)
      return octave_value (values);
    return octave::feval ("ledgerplain", ovl (octave_value (values)), 1)(0);
  }

  // The nodes Q selects in TREE, as given_values gives them.
  inline octave_value
  selected_values (const query::compiled& q, const octave_value& tree,
                   bool plain, const char *who)
  {
    query::evaluator ev (q, tree, who);
    const std::vector<query::node> found = ev.run ();
    const octave_idx_type n = found.size ();
    Cell values (dim_vector (n, 1));
    for (octave_idx_type i = 0; i < n; i++)
      values(i) = found[i].value;
    return given_values (values, plain);
  }

  // A reader with the interface of the other parsers (parse, lines,
  // result, the fault), so that a read with "Select" goes the way of every
  // read; the entry has compiled the query already, in its name.
  class query_reader
  {
  public:
    query_reader (std::string_view doc, const settings& options,
                  const char *caller)
      : q (query::cached_query (options.select, caller)), plan (*q),
        parser (doc, options), plain (options.plain), who (caller)
    {
      parser.builder_used ().start (&plan);
    }

    using built = select_parser::built;

    built parse () { return parser.parse (); }
    built lines () { return parser.lines (); }

    // The values selected, or nothing after a fault.
    octave_value result (built& v)
    {
      const octave_value tree = parser.result (v);
      if (! parser.error_message ().empty ())
        return tree;
      return selected_values (*q, tree, plain, who);
    }

    const std::string& error_message () const
    {
      return parser.error_message ();
    }
    std::size_t error_line () const { return parser.error_line (); }
    std::size_t error_column () const { return parser.error_column (); }

  private:
    shared_query q;
    select_plan plan;
    select_parser parser;
    bool plain;
    const char *who;
  };
}

#endif
