// A text that ends inside a value: told from a wrong value, and the whole
// records of JSON Lines before such a last line.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_CUT_RECORDS_H
#define LEDGERKIT_READER_CUT_RECORDS_H

#include <cstring>
#include <string_view>

#include "reader/messages.h"

namespace ledger
{
  // True when the fault of PARSER in TEXT is that TEXT ends inside a value:
  // a value cut short, not a wrong one.
  template <typename parser_type>
  bool
  ends_inside (const parser_type& parser, std::string_view text)
  {
    const std::size_t at = parser.cursor ();
    switch (parser.error_code ())
      {
      case scan_error::unterminated_comment:
      case scan_error::unterminated_string:
      case scan_error::unexpected_end:
        return true;
      case scan_error::invalid_value:
      case scan_error::invalid_u_escape:
      case scan_error::invalid_number:
      case scan_error::missing_key:
      case scan_error::missing_colon:
      case scan_error::missing_object_separator:
      case scan_error::missing_array_separator:
        break;
      default:
        return false;
      }
    if (at >= text.size ())
      return true;
    // What is left is the start of a word or of an escape.
    const std::string_view rest = text.substr (at);
    if (parser.error_code () == scan_error::invalid_u_escape)
      return rest.size () < 10
             && rest.find_first_not_of ("0123456789abcdefABCDEF\\u")
                == std::string_view::npos;
    for (const char *word : { "true", "false", "null", "NaN", "Infinity",
                              "-Infinity", "Inf", "-Inf", "-" })
      if (rest.size () < std::strlen (word)
          && std::string_view (word).substr (0, rest.size ()) == rest)
        return true;
    return false;
  }

  // The length of TEXT up to its last line feed when PARSER's fault lies
  // on a last line that has none and that the text's end cuts short: the
  // text of the whole records before it; npos when the fault is another.
  template <typename parser_type>
  std::size_t
  whole_lines (const parser_type& parser, std::string_view text)
  {
    if (parser.error_message ().empty () || text.empty ()
        || text.back () == '\n')
      return std::string_view::npos;
    const std::size_t lf = text.rfind ('\n');
    const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
    if (parser.cursor () < start || ! ends_inside (parser, text))
      return std::string_view::npos;
    return start;
  }
}

#endif
