// The compiled forms of the last few queries, so that a loop that asks the
// same query of many trees parses it once.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_QUERY_CACHE_H
#define LEDGERKIT_QUERY_CACHE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "query/compiled.h"
#include "query/parser.h"

namespace ledger
{
  namespace query
  {
    constexpr std::size_t cached_queries = 8;

    // The most recent first.  Never freed: the compiled forms hold
    // interpreter values, which must not outlive the interpreter at exit.
    inline std::vector<std::shared_ptr<const compiled>>&
    recent_queries ()
    {
      static auto *recent = new std::vector<std::shared_ptr<const compiled>>;
      return *recent;
    }

    // The compiled form of TEXT, parsed unless it is one of the last few;
    // faults raised in WHO's name.
    inline std::shared_ptr<const compiled>
    cached_query (const std::string& query_text, const std::string& who)
    {
      auto& recent = recent_queries ();
      for (std::size_t i = 0; i < recent.size (); i++)
        if (recent[i]->text == query_text)
          {
            std::shared_ptr<const compiled> found = recent[i];
            recent.erase (recent.begin () + i);
            recent.insert (recent.begin (), found);
            return found;
          }
      auto made = std::make_shared<const compiled> (parse_query (query_text,
                                                                 who));
      recent.insert (recent.begin (), made);
      if (recent.size () > cached_queries)
        recent.pop_back ();
      return made;
    }
  }
}

#endif
