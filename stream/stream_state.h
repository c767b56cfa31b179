// An open stream of records: its file, the buffer of its text from the
// next record on and the places of that text in the file, and the batch of
// records a read gives back.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_STREAM_STREAM_STATE_H
#define LEDGERKIT_STREAM_STREAM_STATE_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_source.h"
#include "core/options.h"
#include "reader/cut_records.h"
#include "reader/messages.h"
#include "reader/tree_builder.h"
#include "stream/select_records.h"

namespace ledger
{
  // The form of a file's records.
  enum class form { lines, array, documents };

  // Where an array's reading is: before its "[", among its elements, or
  // after its "]".
  enum class array_phase { before, first, elements, after };

  // Records with the first line and byte offset of each.
  struct batch
  {
    std::vector<octave_value> records;
    std::vector<double> lines;
    std::vector<double> offsets;

    std::size_t size () const { return records.size (); }

    void add (octave_value&& v, double line, double offset)
    {
      records.push_back (std::move (v));
      lines.push_back (line);
      offsets.push_back (offset);
    }

    // The first N of FROM, shared (values are copy-on-write).
    void copy (const batch& from, std::size_t n)
    {
      records.assign (from.records.begin (), from.records.begin () + n);
      lines.assign (from.lines.begin (), from.lines.begin () + n);
      offsets.assign (from.offsets.begin (), from.offsets.begin () + n);
    }

    // Those of FROM after its first SKIP, moved to the end of this.
    void take (batch& from, std::size_t skip)
    {
      if (size () == 0 && skip == 0)
        {
          // All of them, without a copy.
          std::swap (*this, from);
          return;
        }
      for (std::size_t i = skip; i < from.size (); i++)
        add (std::move (from.records[i]), from.lines[i], from.offsets[i]);
    }

    void drop_first (std::size_t n)
    {
      records.erase (records.begin (), records.begin () + n);
      lines.erase (lines.begin (), lines.begin () + n);
      offsets.erase (offsets.begin (), offsets.begin () + n);
    }
  };

  // One open stream: its file, its buffer of text from the next record on,
  // and the places of that text in the file.
  struct stream
  {
    byte_source source;
    std::string shown;        // the file's name as messages show it
    settings options;
    form shape = form::lines;

    // The text from buf[0] to buf[filled]; the next record starts at AT.
    char *buf = nullptr;
    std::size_t capacity = 0;
    std::size_t filled = 0;
    std::size_t at = 0;
    // Line at AT; file offset, line and column of buf[0].
    double at_line = 1;
    double base_offset = 0;
    double base_line = 1;
    double base_column = 1;

    bool ended = false;        // the text has ended (for now)
    bool opened = false;       // the byte-order mark has been looked at
    bool finished = false;     // nothing more to read
    bool source_fault = false; // the last fault is the file's, not its text's
    bool busy = false;         // a read is under way (a callback may call)
    array_phase phase = array_phase::before;

    // The first line and byte offset of each record of the last batch.
    Matrix lines;
    Matrix offsets;

    // Whole records read before a Ctrl-C stopped a read: the next ones.
    batch pending;

    // With "Select": its query, gone with the stream.
    std::unique_ptr<record_selection> selection;

    ~stream () { std::free (buf); }
  };

  // The characters of TEXT from FROM to TO, as a column counts them.
  inline double
  chars (std::string_view text, std::size_t from, std::size_t to)
  {
    double n = 0;
    for (std::size_t i = from; i < to; n++)
      {
        if (static_cast<unsigned char> (text[i]) < 0x80)
          i++;
        else
          i += json_parser::char_size (text, i);
        if ((i & (bytes_per_check - 1)) == 0)
          octave_quit ();
      }
    return n;
  }

  // Drops the text before the next record; what stays moves to buf[0].
  // Only once what was passed is at least as long as what stays, so that
  // a batch of one record does not move the rest of the buffer each time.
  inline void
  compact (stream& s)
  {
    if (s.at == 0 || s.at < s.filled - s.at)
      return;
    const std::string_view text (s.buf, s.at);
    const std::size_t lf = text.rfind ('\n');
    if (lf == std::string_view::npos)
      s.base_column += chars (text, 0, s.at);
    else
      s.base_column = 1 + chars (text, lf + 1, s.at);
    s.base_line = s.at_line;
    s.base_offset += s.at;
    std::memmove (s.buf, s.buf + s.at, s.filled - s.at);
    s.filled -= s.at;
    s.at = 0;
  }

  // The words of a fault at the end of gzip data, placed at the end of the
  // text read.
  inline std::string
  gzip_end_fault (stream& s, const gzip_end& end)
  {
    json_parser counter (std::string_view (s.buf, s.filled), s.options);
    counter.set_origin (s.base_line, s.base_column);
    counter.fail_at (s.filled, scan_error::cut_short);
    return gzip_end_text (end, counter.error_line (), counter.error_column (),
                          s.base_offset + s.filled);
  }

  // More text at the end of the buffer, which grows when it is full; false
  // at the end of the text, or with FAULT set.
  inline bool
  more (stream& s, std::string& fault)
  {
    if (s.ended)
      return false;
    // A piece at a time, so that a batch reads little beyond its records.
    const std::size_t piece = std::size_t (256) << 10;
    if (s.capacity - s.filled < piece)
      {
        const std::size_t grown = std::max (4 * piece, 2 * s.capacity);
        char *b = static_cast<char *> (std::realloc (s.buf, grown));
        if (! b)
          {
            fault = "out of memory for the text of the records";
            return false;
          }
        s.buf = b;
        s.capacity = grown;
      }
    std::size_t got = 0;
    const std::string why = s.source.get (s.buf + s.filled, piece, got);
    if (! why.empty ())
      {
        const gzip_end& end = s.source.end_fault ();
        if (end.cut && s.options.follow)
          {
            // Its writer has not ended the member yet.
            s.ended = true;
            return false;
          }
        s.source_fault = true;
        fault = end.set () ? s.shown + ": " + gzip_end_fault (s, end) : why;
        return false;
      }
    s.filled += got;
    if (got == 0)
      s.ended = true;
    return got > 0;
  }

  // The place of the first line feed at or after FROM, the buffer grown
  // until there is one; the text's end when there is none (or FAULT is
  // set).
  inline std::size_t
  line_feed_from (stream& s, std::size_t from, std::string& fault)
  {
    for (;;)
      {
        const void *lf = std::memchr (s.buf + from, '\n', s.filled - from);
        if (lf)
          return static_cast<const char *> (lf) - s.buf;
        from = s.filled;
        if (! more (s, fault))
          return s.filled;
      }
  }

  // The message of PARSER's fault, a text cut short named as such.
  template <typename parser_type>
  std::string
  fault_message (stream& s, parser_type& parser, std::string_view text,
                 bool at_end)
  {
    if (at_end && ends_inside (parser, text))
      {
        parser.forget_fault ();
        parser.fail_at (std::min (parser.cursor (), text.size ()),
                        scan_error::cut_short);
      }
    return s.shown + ": " + parser.error_message ();
  }

  // The line feeds from FROM to TO, Ctrl-C looked at between stretches (a
  // record may be as long as the file).
  inline double
  line_feeds (const char *from, const char *to)
  {
    double n = 0;
    while (from < to)
      {
        const char *stop = from + std::min<std::size_t> (to - from,
                                                         bytes_per_check);
        n += std::count (from, stop, '\n');
        from = stop;
        if (from < to)
          octave_quit ();
      }
    return n;
  }
}

#endif
