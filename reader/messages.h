// The reader's faults in a text: their codes and the one table of their
// texts, for the grammar, the stream's record finders and the list of
// messages that __ledgermessages__ gives.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_MESSAGES_H
#define LEDGERKIT_READER_MESSAGES_H

#include <cstddef>

namespace ledger
{
  // Each fault is reported as its text from scan_error_text, then " at line
  // L, column C.".
  enum class scan_error
  {
    comments_off,
    unterminated_comment,
    no_value,
    text_after_value,
    too_deep,
    unexpected_end,
    invalid_value,
    unterminated_string,
    raw_control,
    invalid_escape,
    invalid_u_escape,
    invalid_number,
    missing_key,
    missing_colon,
    missing_object_separator,
    missing_array_separator,
    trailing_comma,
    utf32le,
    utf32be,
    utf16le,
    utf16be,
    not_an_array,
    cut_short,
    count
  };

  inline constexpr const char *scan_error_text[] = {
    "comments are not allowed",
    "unterminated comment",
    "the text holds no value",
    "unexpected text after the value",
    "nesting deeper than the option MaxDepth allows",
    "unexpected end of the text",
    "invalid value",
    "unterminated text",
    "a control character in text must be escaped",
    "invalid escape in text",
    "invalid \\u escape",
    "invalid number",
    "missing object key",
    "missing ':' after an object key",
    "missing ',' or '}' in an object",
    "missing ',' or ']' in an array",
    "trailing commas are not allowed",
    "the text is UTF-32LE, not UTF-8",
    "the text is UTF-32BE, not UTF-8",
    "the text is UTF-16LE, not UTF-8",
    "the text is UTF-16BE, not UTF-8",
    "with the option Array the text must be one array",
    "the last record is cut short: the text ends inside it",
  };

  static_assert (sizeof (scan_error_text) / sizeof (*scan_error_text)
                 == static_cast<std::size_t> (scan_error::count),
                 "one text for each scan_error");

  inline const char *
  text_of (scan_error code)
  {
    return scan_error_text[static_cast<int> (code)];
  }
}

#endif
