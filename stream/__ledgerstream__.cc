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

#include "core/byte_source.h"
#include "core/options.h"
#include "stream/select_records.h"
#include "stream/stream_reads.h"
#include "stream/stream_state.h"

namespace
{
  using ledger::batch;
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
      // The query is checked before the file is opened.
      if (s->options.selecting)
        s->selection = std::make_unique<ledger::record_selection>
          (ledger::stream_query (who, s->options));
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
          ledger::read_guard::refuse_if_busy (*it->second);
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
      batch b;
      std::string fault;
      ledger::record_selection *sel = s.selection.get ();
      const bool io = ledger::read_records (s, n, nargout >= 2,
                                            skip && nargout >= 2, b, fault);
      if (! fault.empty () && nargout < 2)
        error_with_id (io ? "ledgerkit:io" : "ledgerkit:parse", "%s: %s", who,
                       fault.c_str ());
      s.lines = column_of (b.lines);
      s.offsets = column_of (b.offsets);
      Cell c = ledger::take_cell (b.records, 0, dim_vector (b.size (), 1));
      octave_value_list out (2);
      out(0) = c;
      if (sel)
        {
          out(0) = ledger::selected_records (*sel, c, sel->given,
                                             s.options.plain, who);
          sel->given += c.numel ();
        }
      out(1) = fault.empty () ? octave_value (charNDArray (), '\'')
               : octave_value (std::string (who) + ": " + fault, '\'');
      return out;
    }
  if (action == "done")
    return ovl (ledger::stream_done (s));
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
