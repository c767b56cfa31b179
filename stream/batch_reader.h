// The reading of one batch of records: where it stands in the stream's
// text, and the steps every form of records takes (the byte-order mark,
// blanks, one value, a whole record).  Nothing of the stream is changed
// but its buffer's end until the batch is whole.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_STREAM_BATCH_READER_H
#define LEDGERKIT_STREAM_BATCH_READER_H

#include <octave/oct.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "reader/messages.h"
#include "stream/stream_state.h"

namespace ledger
{
  template <typename parser_type>
  struct batch_reader
  {
    stream& s;
    batch& out;
    // The fault that stops the batch.
    std::string& fault;
    parser_type parser;
    // The next record's place and line, and the stream's state there.
    std::size_t cur;
    double line;
    array_phase phase;
    bool opened;
    bool finished;
    // Where the stream goes on after a bad record, when it is skipped.
    std::size_t resume = std::string::npos;
    double resume_line = 0;
    // The place after the last whole record: where a Ctrl-C leaves S.
    std::size_t safe_cur;
    double safe_line;
    array_phase safe_phase;
    bool safe_opened;

    batch_reader (stream& from, batch& to, std::string& stop)
      : s (from), out (to), fault (stop),
        parser (std::string_view (), from.options), cur (from.at),
        line (from.at_line), phase (from.phase), opened (from.opened),
        finished (from.finished), safe_cur (cur), safe_line (line),
        safe_phase (phase), safe_opened (opened)
    {
      parser.set_origin (s.base_line, s.base_column);
    }

    std::string_view view (std::size_t end) const
    {
      return std::string_view (s.buf, end);
    }

    // A whole record that starts at START and ends at NEXT, where the next
    // one (and NEXT_LINE) starts.
    void accept (octave_value&& v, std::size_t start, std::size_t next,
                 double next_line)
    {
      out.add (std::move (v), line, s.base_offset + start);
      safe_cur = cur = next;
      safe_line = line = next_line;
      safe_opened = opened;
      if (s.shape == form::array)
        safe_phase = phase = array_phase::elements;
    }

    // The fault CODE at AT.
    void fail (std::size_t at, scan_error code)
    {
      parser.point (view (s.filled), at);
      parser.fail_at (at, code);
      fault = s.shown + ": " + parser.error_message ();
    }

    // A skipped record that starts at FROM goes on at NEXT.
    void resume_at (std::size_t from, std::size_t next)
    {
      resume = next;
      resume_line = line + line_feeds (s.buf + from, s.buf + next);
    }

    // Until the buffer holds the byte at I (or the text has ended).
    bool need (std::size_t i)
    {
      while (i >= s.filled)
        if (! more (s, fault))
          return false;
      return true;
    }

    // The byte-order mark, or a text in another encoding, at the start.
    bool open_text ()
    {
      if (opened)
        return true;
      need (3);
      // A fault of the file past the first bytes waits for its turn: a
      // record before it comes first, and a read meets it again.
      if (! fault.empty () && s.source_fault && s.filled > cur)
        {
          fault.clear ();
          s.source_fault = false;
        }
      if (! fault.empty ())
        return false;
      // A followed file's first bytes may be part of a byte-order mark.
      if (s.options.follow && s.filled - cur < 4
          && ! std::memchr (s.buf + cur, '\n', s.filled - cur))
        return false;
      parser.point (view (s.filled), cur);
      if (! parser.open_text ())
        {
          fault = s.shown + ": " + parser.error_message ();
          return false;
        }
      cur = parser.cursor ();
      opened = true;
      return true;
    }

    // What a step over the buffer that ended well (OK) or not comes to,
    // when it may go on past the buffer's end (OPEN_END): again with more
    // text, a stop at a fault, or done.
    enum class step { again, stop, done };

    step settle (bool ok, bool open_end)
    {
      if (open_end && ! s.ended && more (s, fault))
        return step::again;
      if (! fault.empty ())
        return step::stop;
      if (! ok)
        {
          fault = fault_message (s, parser, view (s.filled), s.ended);
          return step::stop;
        }
      return step::done;
    }

    // Blanks (and comments) from CUR on, the buffer grown until something
    // else follows them or the text ends; false after a fault.
    bool blanks ()
    {
      for (;;)
        {
          parser.point (view (s.filled), cur);
          parser.forget_fault ();
          const bool ok = parser.blanks ();
          const std::size_t stop = parser.cursor ();
          // A comment or a blank run may go on past the buffer's end.
          const step got = settle (ok, ! ok ? ends_inside (parser,
                                                           view (s.filled))
                                          : stop + 1 >= s.filled);
          if (got == step::again)
            continue;
          if (got == step::stop)
            return false;
          line += line_feeds (s.buf + cur, s.buf + stop);
          cur = stop;
          return true;
        }
    }

    // One value at CUR nested DEPTH deep, the buffer grown until it is
    // whole; a top-level number or word must be followed by something.
    bool one_value (int depth, octave_value& v)
    {
      for (;;)
        {
          parser.point (view (s.filled), cur);
          parser.forget_fault ();
          auto built = parser.value_at (depth);
          const bool ok = parser.error_message ().empty ();
          const step got = settle (ok, ok ? parser.cursor () >= s.filled
                                       : ends_inside (parser,
                                                      view (s.filled)));
          if (got == step::again)
            continue;
          if (got == step::stop)
            return false;
          v = parser.result (built);
          return true;
        }
    }
  };
}

#endif
