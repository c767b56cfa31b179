// What the user functions that read share: their results, with a fault
// raised in the function's name or returned, and reading a file whole.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_READ_CALLS_H
#define LEDGERKIT_READER_READ_CALLS_H

#include <octave/oct.h>
#include <octave/file-ops.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/read_file.h"
#include "core/options.h"
#include "reader/cut_records.h"
#include "reader/grammar.h"
#include "reader/plain_builder.h"
#include "reader/select_read.h"
#include "reader/tree_builder.h"

namespace ledger
{
  // The line and column of a fault in the text as a 1-by-2 row, or an empty
  // matrix when there is none.
  template <typename parser_type>
  inline octave_value
  fault_place (const parser_type& parser)
  {
    if (parser.error_line () == 0)
      return Matrix ();
    Matrix where (1, 2);
    where(0) = parser.error_line ();
    where(1) = parser.error_column ();
    return where;
  }

  // The outcome of a read for the user function WHO: the tree, or after a
  // fault the empty matrix and the message, raised with the identifier ID
  // unless NARGOUT asks for it.  WHERE, the third result, is the fault's line
  // and column in the text.
  template <typename parser_type>
  inline octave_value_list
  user_results (const char *who, const parser_type& parser,
                const octave_value& root, int nargout, const char *id,
                const std::string& prefix = "")
  {
    if (parser.error_message ().empty ())
      {
        if (nargout < 2)
          return octave_value_list (root);
        return octave_value_list ({ root, octave_value (charNDArray (), '\''),
                                    Matrix () });
      }
    const std::string message = std::string (who) + ": " + prefix
                                + parser.error_message ();
    if (nargout < 2)
      error_with_id (id, "%s", message.c_str ());
    return octave_value_list ({ Matrix (), octave_value (message, '\''),
                                fault_place (parser) });
  }

  // A text read by WHO with the parser of trees or of ordinary values; a
  // fault's message starts with PREFIX.
  template <typename parser_type>
  inline octave_value_list
  read_with (const char *who, std::string_view doc,
             const settings& options, int nargout,
             const std::string& prefix = "")
  {
    parser_type parser (doc, options);
    auto root = options.lines ? parser.lines () : parser.parse ();
    const octave_value value = parser.result (root);
    return user_results (who, parser, value, nargout, "ledgerkit:parse",
                         prefix);
  }

  // A text read by WHO with "Select": the values the query selects.
  inline octave_value_list
  read_selected (const char *who, std::string_view doc,
                 const settings& options, int nargout,
                 const std::string& prefix = "")
  {
    query_reader parser (doc, options, who);
    auto root = options.lines ? parser.lines () : parser.parse ();
    const octave_value value = parser.result (root);
    return user_results (who, parser, value, nargout, "ledgerkit:parse",
                         prefix);
  }

  // A text read by WHO whose end may be a fault of its own: gzip data
  // that END says is cut short or followed by other bytes, or JSON Lines
  // whose last line the end cuts short.  Such a fault is raised, or given
  // with the whole records (the value) before it.
  template <typename parser_type>
  inline octave_value_list
  read_to_end (const char *who, std::string_view doc,
               const settings& options, int nargout,
               const std::string& prefix, const gzip_end& end)
  {
    parser_type parser (doc, options);
    auto root = options.lines ? parser.lines () : parser.parse ();
    std::size_t keep = std::string_view::npos;
    if (! end.set ())
      {
        if (options.lines)
          keep = whole_lines (parser, doc);
        if (keep == std::string_view::npos)
          return user_results (who, parser, parser.result (root), nargout,
                               "ledgerkit:parse", prefix);
        const std::size_t at = std::min (parser.cursor (), doc.size ());
        parser.forget_fault ();
        parser.fail_at (at, scan_error::cut_short);
        const std::string message = std::string (who) + ": " + prefix
                                    + parser.error_message ();
        if (nargout < 2)
          error_with_id ("ledgerkit:parse", "%s", message.c_str ());
        const octave_value_list before
          = read_with<parser_type> (who, doc.substr (0, keep), options, 3,
                                    prefix);
        return ovl (before(0), octave_value (message, '\''),
                    fault_place (parser));
      }
    // A text in another encoding is told by its first bytes, before the
    // end is met.
    const scan_error code = parser.error_code ();
    if (code == scan_error::utf16le || code == scan_error::utf16be
        || code == scan_error::utf32le || code == scan_error::utf32be)
      return user_results (who, parser, octave_value (), nargout,
                           "ledgerkit:parse", prefix);
    // The place of the text's end, as the parser counts it.
    parser_type counter (doc, options);
    counter.fail_at (doc.size (), scan_error::cut_short);
    const std::string message
      = std::string (who) + ": " + prefix
        + gzip_end_text (end, counter.error_line (), counter.error_column (),
                         doc.size ());
    if (nargout < 2)
      error_with_id ("ledgerkit:io", "%s", message.c_str ());
    octave_value value;
    if (options.lines)
      {
        // The records of the whole lines: the first fault among them wins.
        const std::size_t lf = doc.rfind ('\n');
        keep = lf == std::string_view::npos ? 0 : lf + 1;
        const octave_value_list before
          = read_with<parser_type> (who, doc.substr (0, keep), options, 3,
                                    prefix);
        if (! before(1).isempty ())
          return before;
        value = before(0);
      }
    else if (parser.error_message ().empty ())
      value = parser.result (root);
    else
      value = Matrix ();
    return ovl (value, octave_value (message, '\''), fault_place (counter));
  }

  // The file GIVEN read by WHO: its tree or value, and with NARGOUT of two
  // or more, its message ("" after a read) and the place of a fault in its
  // text, raised instead when NARGOUT is below two.
  inline octave_value_list
  load_one (const char *who, const std::string& given,
            const settings& options, int nargout)
  {
    // A relative name is taken from the current folder, never from the load
    // path; "~" is the home folder, as to fopen.
    const std::string name = octave::sys::file_ops::tilde_expand (given);
    byte_buffer bytes (nullptr, std::free);
    std::size_t size = 0;
    gzip_end end;
    const std::string fault = read_file (name, ! options.comments, bytes,
                                         size, &end);
    if (! fault.empty () && ! end.set ())
      {
        json_parser parser (std::string_view (), options);
        parser.refuse (fault);
        return user_results (who, parser, octave_value (), nargout,
                             "ledgerkit:io");
      }
    const std::string_view view (bytes.get (), size);
    const std::string prefix = shown_name (given) + ": ";
    if (options.selecting && end.set ())
      {
        // A damaged end is reported as a whole read reports it, and the
        // query picks from the whole records before it.
        settings whole = options;
        whole.selecting = false;
        whole.plain = false;
        octave_value_list out = read_to_end<json_parser> (who, view, whole,
                                                          nargout, prefix,
                                                          end);
        const octave_value& before = out(0);
        if (! (before.is_double_type () && before.isempty ()))
          out(0) = selected_values (*selection_of (who, options), before,
                                    options.plain, who);
        return out;
      }
    if (options.selecting)
      return read_selected (who, view, options, nargout, prefix);
    if (options.plain)
      return read_to_end<plain_parser> (who, view, options, nargout, prefix,
                                        end);
    return read_to_end<json_parser> (who, view, options, nargout, prefix,
                                     end);
  }

  // The settings of the name/value pairs of ARGS after the first, from the
  // table of reading options.
  inline settings
  reading_settings (const char *who, const octave_value_list& args)
  {
    if (args.length () == 1)
      return settings ();
    const settings s = read_options (who, to_read, args, 1);
    if (s.selecting)
      selection_of (who, s);
    return s;
  }
}

#endif
