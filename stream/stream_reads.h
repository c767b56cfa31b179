// A read of a stream's records, and whether all were read: the steps of
// the stream's entry points, kept apart from the table of open streams.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_STREAM_STREAM_READS_H
#define LEDGERKIT_STREAM_STREAM_READS_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <string>

#include "reader/grammar.h"
#include "reader/messages.h"
#include "reader/plain_builder.h"
#include "reader/tree_builder.h"
#include "stream/array_records.h"
#include "stream/batch_reader.h"
#include "stream/documents.h"
#include "stream/lines.h"
#include "stream/select_records.h"
#include "stream/stream_state.h"

namespace ledger
{
  // The function whose name a stream's faults bear.
  constexpr const char *stream_who = "ledgerstream";

  // Reads up to N records of S into OUT: first those read before a Ctrl-C
  // and not yet returned, then from the text.  The fault that stops the
  // batch goes to FAULT.  Nothing of S is changed but its buffer's end
  // until the batch is whole: then the records are consumed when the fault
  // is to be REPORTED with them or there is none, and with SKIP the bad
  // record too; with DRY none is.  A Ctrl-C keeps the whole records read
  // so far for the next read, so that the work is neither freed while the
  // interpreter waits nor done twice.
  template <typename parser_type>
  void
  read_batch (stream& s, double n, batch& out, std::string& fault,
              bool report, bool skip, bool dry = false)
  {
    using ledger::array_phase;
    using ledger::form;
    // Those read before a Ctrl-C come first.
    const std::size_t held = std::min<double> (s.pending.size (), n);
    if (dry && held > 0)
      {
        out.copy (s.pending, held);
        return;
      }
    out.copy (s.pending, held);

    compact (s);
    // A file still being written may have grown since its end was met.
    s.ended = false;
    s.source_fault = false;
    ledger::batch_reader<parser_type> r (s, out, fault);
    if (auto *sel = s.selection.get ())
      prepare_records (r.parser, sel, sel->given + s.pending.size ());
    int countdown = 4096;
    try
      {
        while (static_cast<double> (out.size ()) < n && ! r.finished)
          {
            if (--countdown == 0)
              {
                countdown = 4096;
                octave_quit ();
              }
            const bool go_on
              = s.shape == form::lines ? ledger::next_line (r)
                : s.shape == form::documents ? ledger::next_document_record (r)
                : ledger::next_element (r);
            if (! go_on)
              break;
          }
      }
    catch (const octave::interrupt_exception&)
      {
        // The whole records stay for the next read, past the place where
        // S now stands.
        if (! dry)
          {
            s.pending.take (out, held);
            s.at = r.safe_cur;
            s.at_line = r.safe_line;
            s.phase = r.safe_phase;
            s.opened = r.safe_opened;
            settle_records (s.selection.get (), s.pending.size ());
          }
        throw;
      }

    // A followed file's last record cut short is not written whole yet:
    // nothing more for now.
    const bool cut = ! fault.empty () && ! s.source_fault
                     && r.parser.error_code () == scan_error::cut_short;
    if (cut && s.options.follow)
      fault.clear ();

    // The batch is whole: its records are consumed, and the bad one when
    // it is skipped.  A fault that is raised consumes nothing.
    if (dry || (! fault.empty () && ! report))
      {
        if (! dry)
          settle_records (s.selection.get (), s.pending.size ());
        return;
      }
    s.pending.drop_first (held);
    settle_records (s.selection.get (), out.size () + s.pending.size ());
    s.at = r.cur;
    s.at_line = r.line;
    s.phase = r.phase;
    s.opened = r.opened;
    s.finished = r.finished;
    // The file as it was opened ends here: once reported, the fault is the
    // last thing the stream gives.
    if ((cut && ! s.options.follow) || s.source.broken ())
      s.finished = true;
    if (! fault.empty () && skip)
      {
        if (r.resume != std::string::npos)
          {
            s.at = r.resume;
            s.at_line = r.resume_line;
            if (s.shape == form::array)
              s.phase = s.buf[r.resume - 1] == ',' ? array_phase::first
                        : array_phase::elements;
          }
        else if (s.shape == form::array
                 && r.parser.error_code () != scan_error::cut_short)
          s.finished = true;
        // The text cannot be read past this fault (nor when it is not
        // UTF-8): the records before it were all.
        const scan_error code = r.parser.error_code ();
        if (s.source.broken ()
            || (! s.opened && (code == scan_error::utf32le
                               || code == scan_error::utf32be
                               || code == scan_error::utf16le
                               || code == scan_error::utf16be)))
          s.finished = true;
      }
  }

  // A read of S under way: a callback of its parser (makeValidName) that
  // reads or closes S is refused, for the read holds S's buffer.
  class read_guard
  {
  public:
    explicit read_guard (stream& s) : held (s)
    {
      refuse_if_busy (s);
      held.busy = true;
    }
    ~read_guard () { held.busy = false; }
    read_guard (const read_guard&) = delete;
    read_guard& operator = (const read_guard&) = delete;

    static void refuse_if_busy (const stream& s)
    {
      if (s.busy)
        error_with_id ("ledgerkit:io", "%s: the stream is being read.", stream_who);
    }

  private:
    stream& held;
  };

  // Why S's file is no longer the one it opened, once: the stream ends
  // with that fault.  Empty while it is the same file.
  inline std::string
  file_changed (stream& s)
  {
    if (s.finished)
      return "";
    return s.source.changed ();
  }

  // The next N records of S into OUT, and the fault that stops them in
  // FAULT; true when that fault is the file's (ledgerkit:io), not its
  // text's.  With REPORT the fault is to be given with the records, and
  // with SKIP its record is passed over; otherwise nothing is consumed.
  inline bool
  read_records (stream& s, double n, bool report, bool skip, batch& out,
                std::string& fault)
  {
    read_guard busy (s);
    fault = file_changed (s);
    if (! fault.empty ())
      {
        if (report)
          {
            s.finished = true;
            s.pending = batch ();
          }
        return true;
      }
    if (s.selection && s.selection->chain)
      read_batch<pick_parser> (s, n, out, fault, report, skip);
    else if (s.selection)
      read_batch<select_parser> (s, n, out, fault, report, skip);
    else if (s.options.plain)
      read_batch<plain_parser> (s, n, out, fault, report, skip);
    else
      read_batch<json_parser> (s, n, out, fault, report, skip);
    return s.source_fault;
  }

  // True once every record of S has been given or its fault reported.
  // The end is known once it is met: a record is looked for, and left in
  // place.
  inline bool
  stream_done (stream& s)
  {
    read_guard busy (s);
    if (! file_changed (s).empty ())
      return false;
    batch next;
    std::string fault;
    if (s.options.plain)
      read_batch<plain_parser> (s, 1, next, fault, false, false, true);
    else
      read_batch<json_parser> (s, 1, next, fault, false, false, true);
    return next.size () == 0 && fault.empty ();
  }
}

#endif
