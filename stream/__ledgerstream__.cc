// __ledgerstream__: read the records of a file a batch at a time, in
// bounded memory: JSON Lines, the elements of one top-level array, or
// documents one after another; plain or gzip.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <octave/oct.h>
#include <octave/file-ops.h>
#include <octave/quit.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/grammar.h"
#include "reader/messages.h"
#include "reader/plain_builder.h"
#include "reader/tree_builder.h"

#include "core/byte_source.h"
#include "core/options.h"
#include "stream/array_records.h"
#include "stream/batch_reader.h"
#include "stream/documents.h"
#include "stream/lines.h"
#include "stream/stream_state.h"

namespace
{
  using ledger::plain_parser;
  using ledger::batch;
  using ledger::json_parser;
  using ledger::scan_error;
  using ledger::stream;

  const char *const who = "ledgerstream";

  std::map<double, std::unique_ptr<stream>>&
  open_streams ()
  {
    static std::map<double, std::unique_ptr<stream>> table;
    return table;
  }

  double next_id = 1;

  stream&
  stream_of (const octave_value& id)
  {
    auto& table = open_streams ();
    const auto it = id.is_real_scalar () ? table.find (id.double_value ())
                                         : table.end ();
    if (it == table.end ())
      error_with_id ("ledgerkit:io", "%s: the stream is closed.", who);
    return *it->second;
  }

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
      return;
    s.pending.drop_first (held);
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
  class reading
  {
  public:
    explicit reading (stream& s) : held (s)
    {
      refuse_if_busy (s);
      held.busy = true;
    }
    ~reading () { held.busy = false; }
    reading (const reading&) = delete;
    reading& operator = (const reading&) = delete;

    static void refuse_if_busy (const stream& s)
    {
      if (s.busy)
        error_with_id ("ledgerkit:io", "%s: the stream is being read.", who);
    }

  private:
    stream& held;
  };

  // Why S's file is no longer the one it opened, once: the stream ends
  // with that fault.  Empty while it is the same file.
  std::string
  file_changed (stream& s)
  {
    if (s.finished)
      return "";
    return s.source.changed ();
  }

  Matrix
  column_of (const std::vector<double>& v)
  {
    Matrix m (v.size (), 1);
    std::copy (v.begin (), v.end (), m.fortran_vec ());
    return m;
  }
}

DEFUN_DLD (__ledgerstream__, args, nargout,
  "-*- texinfo -*-\n"
  "  @deftypefn {ledgerkit} {@var{id} =} __ledgerstream__ "
  "(\"open\", @var{file}, @var{name}, @var{setting}, @dots{})\n"
  "@deftypefnx {ledgerkit} {[@var{recs}, @var{errmsg}] =} __ledgerstream__ "
  "(\"read\", @var{id}, @var{n}, @var{skip})\n"
  "@deftypefnx {ledgerkit} {@var{tf} =} __ledgerstream__ (\"done\", @var{id})\n"
  "@deftypefnx {ledgerkit} {[@var{lines}, @var{offsets}] =} __ledgerstream__ "
  "(\"places\", @var{id})\n"
  "@deftypefnx {ledgerkit} {} __ledgerstream__ (\"close\", @var{id})\n"
  "@deftypefnx {ledgerkit} {@var{n} =} __ledgerstream__ (\"count\")\n"
  "\n"
  "\n"
  "The streams of @qcode{ledgerstream}: open a file with its options "
  "(@var{id} names the stream), read the next @var{n} records as a column "
  "cell of trees, tell whether all was read, give the first line and byte "
  "offset of each record of the last batch, close it; \"count\" is the "
  "number of open streams.  A fault raises an error in the name of "
  "@qcode{ledgerstream}, unless @var{errmsg} is asked for; with @var{skip} "
  "the bad record is then passed over.\n"
  "\n"
  "This is a helper function for @qcode{ledgerstream}.  "
  "Do NOT call it directly.\n"
  "\n"
  "@end deftypefn")
{
  const int nargs = args.length ();
  if (nargs < 1 || ! args(0).is_string ())
    error ("__ledgerstream__: an action is required.");
  const std::string action = args(0).string_value ();
  auto& table = open_streams ();

  if (action == "count")
    return ovl (static_cast<double> (table.size ()));
  if (nargs < 2)
    error ("__ledgerstream__: %s needs a stream.", action.c_str ());

  if (action == "open")
    {
      const std::string given = ledger::text_argument (who, "FILE", args(1));
      // JSON Lines unless the options say otherwise.
      ledger::settings lines;
      lines.lines = true;
      auto s = std::make_unique<stream> ();
      s->options = ledger::read_options (who, ledger::to_stream, args, 2,
                                         lines);
      s->shape = s->options.array ? ledger::form::array
                 : s->options.lines ? ledger::form::lines
                 : ledger::form::documents;
      s->shown = ledger::shown_name (given);
      const std::string name = octave::sys::file_ops::tilde_expand (given);
      const std::string fault = s->source.open (name, s->shown,
                                                s->options.follow);
      if (! fault.empty ())
        error_with_id ("ledgerkit:io", "%s: %s", who, fault.c_str ());
      const double id = next_id++;
      table.emplace (id, std::move (s));
      return ovl (id);
    }

  if (action == "close")
    {
      const auto it = args(1).is_real_scalar ()
                      ? table.find (args(1).double_value ()) : table.end ();
      if (it != table.end ())
        {
          reading::refuse_if_busy (*it->second);
          table.erase (it);
        }
      return octave_value_list ();
    }
  if (action != "read" && action != "done" && action != "places")
    error ("__ledgerstream__: unknown action '%s'.", action.c_str ());
  stream& s = stream_of (args(1));
  if (action == "read")
    {
      if (nargs < 3)
        error ("__ledgerstream__: read needs a count.");
      const octave_value& count = args(2);
      const double n = count.is_real_scalar () ? count.double_value () : -1;
      if (! (n >= 0) || n != std::floor (n))
        ledger::argument_error (who, "N must be a whole number of records, "
                                     "0 or more");
      const bool skip = nargs > 3 && args(3).bool_value ();
      reading busy (s);
      batch b;
      std::string fault = file_changed (s);
      if (! fault.empty ())
        {
          if (nargout < 2)
            error_with_id ("ledgerkit:io", "%s: %s", who, fault.c_str ());
          s.finished = true;
          s.pending = batch ();
          s.lines = s.offsets = Matrix (0, 1);
          return ovl (Cell (0, 1),
                      octave_value (std::string (who) + ": " + fault, '\''));
        }
      if (s.options.plain)
        read_batch<plain_parser> (s, n, b, fault, nargout >= 2,
                                  skip && nargout >= 2);
      else
        read_batch<json_parser> (s, n, b, fault, nargout >= 2,
                                 skip && nargout >= 2);
      if (! fault.empty () && nargout < 2)
        error_with_id (s.source_fault ? "ledgerkit:io" : "ledgerkit:parse",
                       "%s: %s", who, fault.c_str ());
      s.lines = column_of (b.lines);
      s.offsets = column_of (b.offsets);
      Cell c = ledger::take_cell (b.records, 0, dim_vector (b.size (), 1));
      octave_value_list out (2);
      out(0) = c;
      out(1) = fault.empty () ? octave_value (charNDArray (), '\'')
               : octave_value (std::string (who) + ": " + fault, '\'');
      return out;
    }
  if (action == "done")
    {
      // The end is known once it is met: a record is looked for, and left
      // in place.
      reading busy (s);
      if (! file_changed (s).empty ())
        return ovl (false);
      batch next;
      std::string fault;
      if (s.options.plain)
        read_batch<plain_parser> (s, 1, next, fault, false, false, true);
      else
        read_batch<json_parser> (s, 1, next, fault, false, false, true);
      return ovl (next.size () == 0 && fault.empty ());
    }
  return ovl (s.lines, s.offsets);
}

/*
## The entry's own checks; its reading is tested in tests/stream.tst.
%!error <an action is required> __ledgerstream__ ()
%!error <an action is required> __ledgerstream__ (1)
%!error <read needs a stream> __ledgerstream__ ("read")
%!error <unknown action 'nothing'> __ledgerstream__ ("nothing", 1, 2)
%!error <the stream is closed> __ledgerstream__ ("read", -1, 1)
%!error <FILE must be a character row> __ledgerstream__ ("open", 1)
%!error <the value of 'Array' must be true or false> __ledgerstream__ ("open", "/dev/null", "Array", "yes")
%!test
%! f = [tempname() ".jsonl"];
%! fid = fopen (f, "w");
%! fputs (fid, "1\n2\n");
%! fclose (fid);
%! unwind_protect
%!   id = __ledgerstream__ ("open", f, "Plain", true);
%!   assert (__ledgerstream__ ("read", id, 0), cell (0, 1));
%!   assert (! __ledgerstream__ ("done", id));
%!   assert (__ledgerstream__ ("read", id, 5), {1; 2});
%!   [l, o] = __ledgerstream__ ("places", id);
%!   assert ([l, o], [1 0; 2 2]);
%!   assert (__ledgerstream__ ("done", id));
%!   __ledgerstream__ ("close", id);
%!   __ledgerstream__ ("close", id);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
*/
