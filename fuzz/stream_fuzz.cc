// stream_fuzz: coverage-guided fuzzing of the stream of records against
// loadledger of the whole file.
//
// Byte 0 of an input holds the options (bit 0 comments, bit 1 trailing
// commas, bit 2 NaN and the infinities), the form of the records (bits 3
// and 4: JSON Lines, one array, documents one after another) and what
// befalls the file (bits 5 and 6): none, gzip data, a file that shrinks
// after the first read, a file written in pieces while it is followed.
// Byte 1 is the batch size less one (up to 16), bytes 2 and 3 places in
// the text or its gzip data; the rest is the text.
//
// What must hold: every stream ends within a read for each byte of its
// text or so, after which done is true and a read gives nothing.  Of JSON
// Lines, the records and the first fault are those loadledger gives (its
// second output): all records when it gives no fault, else the same
// message and the records before it; a file that shrinks gives a prefix
// of them and says so; a followed file gives them all, once whole.  Of an
// array that loadledger reads without a fault, its elements.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reader/read_calls.h"
#include "stream/stream_reads.h"
#include "stream/stream_state.h"

#include "fuzz/interpreter_host.h"
#include "fuzz/tree_check.h"

#include <octave/interpreter.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>
#include <zlib.h>

namespace
{
  std::string path;

  void put (const std::string& bytes, const char *mode = "wb")
  {
    FILE *f = std::fopen (path.c_str (), mode);
    if (! f)
      tree_check::fault ("the harness cannot write", path);
    std::fwrite (bytes.data (), 1, bytes.size (), f);
    std::fclose (f);
  }

  // TEXT as one gzip member.
  std::string gzip_member (std::string_view text)
  {
    z_stream z = z_stream ();
    if (deflateInit2 (&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
      tree_check::fault ("deflateInit2 failed", "");
    std::string out (deflateBound (&z, text.size ()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *> (const_cast<char *> (text.data ()));
    z.avail_in = text.size ();
    z.next_out = reinterpret_cast<Bytef *> (&out[0]);
    z.avail_out = out.size ();
    if (deflate (&z, Z_FINISH) != Z_STREAM_END)
      tree_check::fault ("deflate did not end", "");
    out.resize (out.size () - z.avail_out);
    deflateEnd (&z);
    return out;
  }

  // The place AT (0 to 255) of the way through N bytes.
  std::size_t at (unsigned char place, std::size_t n)
  {
    return n * place / 256;
  }

  struct outcome
  {
    std::vector<octave_value> records;  // those before the first fault
    std::vector<std::string> faults;
    std::size_t all = 0;                // records given in all
  };

  // Reads S to its end in batches of N, as the README's loop does, each
  // fault given and passed over; at most ROUNDS reads.
  void read_to_done (ledger::stream& s, double n, std::size_t rounds,
                     outcome& got)
  {
    for (std::size_t k = 0; ! ledger::stream_done (s); k++)
      {
        if (k > rounds)
          tree_check::fault ("the stream does not end", "");
        ledger::batch b;
        std::string fault;
        ledger::read_records (s, n, true, true, b, fault);
        if (b.size () > n)
          tree_check::fault ("more records than asked for", "");
        for (auto& v : b.records)
          if (got.faults.empty ())
            got.records.push_back (v);
        got.all += b.size ();
        if (! fault.empty ())
          got.faults.push_back ("ledgerstream: " + fault);
      }
    ledger::batch b;
    std::string fault;
    ledger::read_records (s, n, true, true, b, fault);
    if (b.size () != 0 || ! fault.empty ())
      tree_check::fault ("a read after done gives something", fault);
  }

  void open (ledger::stream& s, const ledger::settings& options)
  {
    s.options = options;
    s.shape = options.array ? ledger::form::array
              : options.lines ? ledger::form::lines
              : ledger::form::documents;
    s.shown = path;
    const std::string fault = s.source.open (path, path, options.follow);
    if (! fault.empty ())
      tree_check::fault ("the stream cannot open its file", fault);
  }

  void same_records (const std::vector<octave_value>& got, const Cell& want,
                     std::size_t count)
  {
    if (got.size () != count || count > std::size_t (want.numel ()))
      tree_check::fault ("another number of records than loadledger's",
                         std::to_string (got.size ()) + " against "
                         + std::to_string (count));
    for (std::size_t i = 0; i < count; i++)
      if (! tree_check::same (got[i], want(i)))
        tree_check::fault ("another record than loadledger's",
                           "record " + std::to_string (i + 1));
  }

  // The records of the whole lines of TEXT before line LINE.
  Cell lines_before (std::string_view text, double line,
                     const ledger::settings& options)
  {
    std::size_t end = 0;
    for (double l = 1; l < line; l++)
      end = text.find ('\n', end) + 1;
    ledger::json_parser p (text.substr (0, end), options);
    const octave_value v = p.lines ();
    if (! p.error_message ().empty ())
      tree_check::fault ("the lines before the first fault have one",
                         p.error_message ());
    return v.cell_value ();
  }
}

namespace
{
  void remove_file ()
  {
    unlink (path.c_str ());
  }
}

// Set up after the interpreter is started.
extern "C" void
ledger_fuzz_setup ()
{
  path = "/tmp/ledgerkit-stream-fuzz-" + std::to_string (getpid ())
         + ".jsonl";
  std::atexit (remove_file);
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, std::size_t size)
{
  if (size < 4)
    return 0;
  const unsigned bits = data[0];
  const double n = (data[1] & 15) + 1;
  const std::string text (reinterpret_cast<const char *> (data + 4),
                          size - 4);
  ledger::settings options;
  options.comments = bits & 1;
  options.commas = bits & 2;
  options.infnan = bits & 4;
  const unsigned shape = (bits >> 3) & 3;
  options.lines = shape != 1 && shape != 2;
  options.array = shape == 1;
  const unsigned fate = (bits >> 5) & 3;
  const std::size_t rounds = 2 * text.size () + 20;

  // The file's bytes.
  std::string bytes = text;
  if (fate == 1)
    {
      // One or two members; cut, followed by other bytes or zeros, or
      // whole.
      const std::size_t split = at (data[2], text.size () + 1);
      bytes = gzip_member (std::string_view (text).substr (0, split));
      if (split < text.size () && (data[2] & 1))
        bytes += gzip_member (std::string_view (text).substr (split));
      const unsigned end = data[3];
      if (end < 64)
        bytes.resize (at (end * 4, bytes.size ()));
      else if (end < 96)
        bytes += "x\n";
      else if (end < 128)
        bytes += std::string (end & 7, '\0');
    }
  put (bytes);

  outcome got;
  ledger::stream s;
  if (fate == 3)
    {
      // Written in three pieces while it is followed, then a line feed.
      options.follow = true;
      const std::size_t a = at (data[2], text.size () + 1);
      const std::size_t b = std::max (a, at (data[3], text.size () + 1));
      put (text.substr (0, a));
      open (s, options);
      read_to_done (s, n, rounds, got);
      put (text.substr (a, b - a), "ab");
      read_to_done (s, n, rounds, got);
      put (text.substr (b), "ab");
      read_to_done (s, n, rounds, got);
      put ("\n", "ab");
      read_to_done (s, n, rounds, got);
      bytes = text + "\n";
      options.follow = false;
    }
  else
    {
      open (s, options);
      if (fate == 2)
        {
          // Shrunk after the first read.
          ledger::batch b;
          std::string fault;
          ledger::read_records (s, n, true, true, b, fault);
          got.all += b.size ();
          if (! fault.empty ())
            got.faults.push_back ("ledgerstream: " + fault);
          else
            got.records = b.records;
          if (truncate (path.c_str (), at (data[2], bytes.size ())) != 0)
            tree_check::fault ("the harness cannot cut its file", path);
        }
      read_to_done (s, n, rounds, got);
    }

  // The oracle: the whole file at once, as it was.
  put (bytes);
  const octave_value_list want
    = ledger::load_one ("loadledger", path, options, 3);
  const std::string message = want(1).string_value ();
  if (fate == 2)
    {
      if (message.empty () && options.lines)
        {
          const Cell all = want(0).cell_value ();
          const std::size_t k = std::min<std::size_t> (got.records.size (),
                                                       all.numel ());
          same_records (std::vector<octave_value> (got.records.begin (),
                                                   got.records.begin () + k),
                        all, k);
        }
      return 0;
    }
  if (options.array)
    {
      if (message.empty () && want(0).iscell ())
        {
          if (! got.faults.empty ())
            tree_check::fault ("a fault where loadledger has none",
                               got.faults[0]);
          same_records (got.records, want(0).cell_value (),
                        want(0).numel ());
        }
      return 0;
    }
  if (! options.lines)
    return 0;
  if (message.empty ())
    {
      if (! got.faults.empty ())
        tree_check::fault ("a fault where loadledger has none",
                           got.faults[0]);
      same_records (got.records, want(0).cell_value (), want(0).numel ());
      return 0;
    }
  if (fate == 3)
    return 0;
  // Damaged data is refused whole by loadledger, but read up to the damage
  // by the stream, which may meet a fault of the text first.
  if (want(2).isempty ())
    {
      if (got.faults.empty ())
        tree_check::fault ("no fault where loadledger has one", message);
      return 0;
    }
  if (got.faults.empty ()
      || got.faults[0] != "ledgerstream" + message.substr (10))
    tree_check::fault ("another first fault than loadledger's",
                       (got.faults.empty () ? "none" : got.faults[0])
                       + " against " + message);
  const Cell before = want(0).iscell () ? want(0).cell_value ()
                      : lines_before (text, want(2).matrix_value ()(0),
                                      options);
  same_records (got.records, before, before.numel ());
  return 0;
}
