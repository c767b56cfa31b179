// Documents one after another, set apart by blanks or by the brackets and
// quotes that end or start them; after a bad one, the next is looked for
// at the start of a line.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_STREAM_DOCUMENTS_H
#define LEDGERKIT_STREAM_DOCUMENTS_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <string>

#include "reader/messages.h"
#include "stream/batch_reader.h"
#include "stream/stream_state.h"

namespace ledger
{
  // True when C can start a document: not a closing bracket, a member's
  // comma or colon, a blank or a comment.
  inline bool
  starts_document (char c, bool infnan)
  {
    return c == '{' || c == '[' || c == '"' || c == '-'
           || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n'
           || (infnan && (c == 'N' || c == 'I'));
  }

  // Where documents one after another go on after a bad one that starts at
  // START, its fault found at AT: the first line after START that starts,
  // in its first column, with what can start a document; the fault's place
  // itself when it is such a line start (a document left open, the next
  // one read as its member).  The end of a bad document cannot be known (a
  // bracket may be missing), but writers start each document on a line of
  // its own and indent the lines within one, so this loses no document
  // that they wrote, and takes no line within the bad one as a document of
  // its own unless that line is not indented.  npos when the text ends
  // first.
  inline std::size_t
  next_document (stream& s, std::size_t start, std::size_t at,
                 std::string& fault)
  {
    const bool infnan = s.options.infnan;
    std::size_t i = std::max (at, start + 1);
    for (std::size_t steps = 0; ; steps++)
      {
        if ((steps & 0xFFFF) == 0)
          octave_quit ();
        if (i >= s.filled && ! more (s, fault))
          return std::string::npos;
        if (s.buf[i - 1] == '\n' && starts_document (s.buf[i], infnan))
          return i;
        i = line_feed_from (s, i, fault) + 1;
      }
  }

  // A bad document that starts at START, its fault found at AT: the
  // stream goes on at the next one, or at the text's end.
  template <typename parser_type>
  void
  resume_after_document (batch_reader<parser_type>& r, std::size_t start,
                         std::size_t at)
  {
    std::string more_fault;
    const std::size_t next = next_document (r.s, start, at, more_fault);
    r.resume_at (start, next == std::string::npos ? r.s.filled : next);
  }

  // True when the document that ends at NEXT is set apart from what
  // follows: by blanks, or by brackets or quotes that end or start one.
  inline bool
  set_apart (const stream& s, std::size_t next)
  {
    if (next >= s.filled)
      return true;
    const char c = s.buf[next];
    const char p = s.buf[next - 1];
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/'
           || c == '[' || c == '{' || c == '"' || p == ']' || p == '}'
           || p == '"';
  }

  // The next document into R's batch; false when the batch stops here.
  template <typename parser_type>
  bool
  next_document_record (batch_reader<parser_type>& r)
  {
    stream& s = r.s;
    parser_type& parser = r.parser;
    if (! r.open_text ())
      return false;
    if (! r.blanks ())
      {
        // A comment where none is allowed, between documents: the next one
        // is looked for as after a bad one.
        if (! r.fault.empty ()
            && parser.error_code () != scan_error::cut_short
            && parser.error_code () != scan_error::count)
          resume_after_document (r, r.cur, parser.cursor ());
        return false;
      }
    if (r.cur >= s.filled && s.ended)
      return false;
    const std::size_t start = r.cur;
    octave_value v;
    if (! r.one_value (0, v))
      {
        if (r.fault.empty ()
            || parser.error_code () == scan_error::cut_short
            || parser.error_code () == scan_error::count)
          return false;
        resume_after_document (r, start, parser.cursor ());
        return false;
      }
    const std::size_t next = parser.cursor ();
    // A number or word at the end of a followed file may go on.
    if (s.options.follow && next >= s.filled && s.buf[next - 1] != ']'
        && s.buf[next - 1] != '}' && s.buf[next - 1] != '"')
      return false;
    if (! set_apart (s, next))
      {
        r.fail (next, scan_error::text_after_value);
        resume_after_document (r, start, next);
        return false;
      }
    r.accept (std::move (v), start, next,
              r.line + line_feeds (s.buf + start, s.buf + next));
    return true;
  }
}

#endif
