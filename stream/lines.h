// JSON Lines: one record a line.  A blank line holds none; a line that is
// not yet whole at the text's end stays for a later read.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_STREAM_LINES_H
#define LEDGERKIT_STREAM_LINES_H

#include <string>

#include "reader/messages.h"
#include "stream/batch_reader.h"
#include "stream/stream_state.h"

namespace ledger
{
  // The next record of JSON Lines into R's batch, or a blank line passed;
  // false when the batch stops here.
  template <typename parser_type>
  bool
  next_line (batch_reader<parser_type>& r)
  {
    stream& s = r.s;
    parser_type& parser = r.parser;
    if (! r.open_text ())
      return false;
    // The line from here: up to its line feed, or the text's end.
    const std::size_t end = line_feed_from (s, r.cur, r.fault);
    if (! r.fault.empty ())
      return false;
    if (r.cur == s.filled)
      return false;
    const bool last = end == s.filled;
    // A followed file's last line is whole only with its line feed.
    if (last && s.options.follow)
      return false;
    const std::size_t next = last ? end : end + 1;
    parser.point (r.view (end), r.cur);
    parser.forget_fault ();
    if (parser.blanks () && parser.cursor () < end)
      {
        const std::size_t start = parser.cursor ();
        auto built = parser.last_value ();
        if (parser.error_message ().empty ())
          {
            r.accept (parser.result (built), start, next, r.line + 1);
            return true;
          }
      }
    if (! parser.error_message ().empty ())
      {
        r.fault = fault_message (s, parser, r.view (end), last);
        // A record cut short stays for a later read.
        if (parser.error_code () != scan_error::cut_short)
          {
            r.resume = next;
            r.resume_line = r.line + 1;
          }
        return false;
      }
    r.cur = next;
    r.line++;
    return true;
  }
}

#endif
