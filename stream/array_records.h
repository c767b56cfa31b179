// The elements of one top-level array as records.  After a bad element the
// stream goes on after the comma that ends it.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_STREAM_ARRAY_RECORDS_H
#define LEDGERKIT_STREAM_ARRAY_RECORDS_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <string>

#include "reader/messages.h"
#include "stream/batch_reader.h"
#include "stream/stream_state.h"

namespace ledger
{
  // Skips the rest of a bad element of an array from FROM: up to the comma
  // after it or the array's "]", over texts, comments and nested brackets,
  // always past FROM.
  // The place after it, or npos when the text ends first.
  inline std::size_t
  skip_element (stream& s, std::size_t from, std::string& fault)
  {
    int depth = 0;
    bool in_text = false;
    for (std::size_t i = from; ; i++)
      {
        if (i >= s.filled)
          {
            if (! more (s, fault))
              return std::string::npos;
          }
        if ((i & 0xFFFFF) == 0)
          octave_quit ();
        const char c = s.buf[i];
        if (in_text)
          {
            if (c == '\\')
              i++;
            else if (c == '"' || c == '\n')
              in_text = false;
            continue;
          }
        switch (c)
          {
          case '"': in_text = true; break;
          case '[': case '{': depth++; break;
          case ']': case '}':
            // At the top, "]" ends the array; a stray "}" is passed over,
            // lest the stream stand still at it.
            if (depth == 0 && c == ']' && i > from)
              return i;
            if (depth > 0)
              depth--;
            break;
          case ',':
            if (depth == 0)
              return i + 1;
            break;
          default: break;
          }
      }
  }

  // A bad element that starts at START: the stream goes on after it, when
  // its end is in the text.
  template <typename parser_type>
  void
  resume_after_element (batch_reader<parser_type>& r, std::size_t start)
  {
    std::string more_fault;
    const std::size_t next = skip_element (r.s, start, more_fault);
    if (next != std::string::npos)
      r.resume_at (start, next);
  }

  // The "[" that opens the array, or a fault.
  template <typename parser_type>
  bool
  array_start (batch_reader<parser_type>& r, bool at_end)
  {
    if (at_end || r.s.buf[r.cur] != '[')
      {
        r.fail (r.cur, at_end && r.cur > 0 ? scan_error::no_value
                                           : scan_error::not_an_array);
        return false;
      }
    r.cur++;
    r.phase = array_phase::first;
    return true;
  }

  // After a comma: another element, or with trailing commas allowed the
  // array's end.  False when the batch stops here.
  template <typename parser_type>
  bool
  after_comma (batch_reader<parser_type>& r)
  {
    stream& s = r.s;
    if (! r.blanks ())
      return false;
    if (s.options.commas && r.cur < s.filled && s.buf[r.cur] == ']')
      {
        r.cur++;
        r.phase = array_phase::after;
        return true;
      }
    r.phase = array_phase::first;
    if (r.cur < s.filled && s.buf[r.cur] == ']')
      {
        r.fail (r.cur, scan_error::trailing_comma);
        r.resume_at (r.cur, r.cur);
        return false;
      }
    return true;
  }

  // The next element of the array into R's batch, or a step over its
  // brackets and commas; false when the batch stops here.
  template <typename parser_type>
  bool
  next_element (batch_reader<parser_type>& r)
  {
    stream& s = r.s;
    if (! r.open_text () || ! r.blanks ())
      return false;
    const bool at_end = r.cur >= s.filled && s.ended;
    if (r.phase == array_phase::after)
      {
        if (! at_end)
          r.fail (r.cur, scan_error::text_after_value);
        r.finished = r.fault.empty ();
        return false;
      }
    if (r.phase == array_phase::before)
      return array_start (r, at_end);
    if (at_end)
      {
        r.fail (r.cur, scan_error::cut_short);
        return false;
      }
    const char c = s.buf[r.cur];
    if (r.phase == array_phase::first ? c == ']' : c == ']' || c == ',')
      {
        r.cur++;
        if (c == ']')
          {
            r.phase = array_phase::after;
            return true;
          }
        if (! after_comma (r))
          return false;
        if (r.phase == array_phase::after || r.cur >= s.filled)
          return true;
      }
    else if (r.phase == array_phase::elements)
      {
        r.fail (r.cur, scan_error::missing_array_separator);
        resume_after_element (r, r.cur);
        return false;
      }
    const std::size_t start = r.cur;
    octave_value v;
    if (! r.one_value (1, v))
      {
        if (r.parser.error_code () != scan_error::cut_short)
          resume_after_element (r, start);
        return false;
      }
    const std::size_t next = r.parser.cursor ();
    r.accept (std::move (v), start, next,
              r.line + line_feeds (s.buf + start, s.buf + next));
    return true;
  }
}

#endif
