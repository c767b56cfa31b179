// The text of one JSON literal appended to the writer's output: a string
// quoted and escaped, a number in the core's digits.  What may not be
// written at all is the writer's to refuse before it gets here.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_LITERALS_H
#define LEDGERKIT_WRITER_LITERALS_H

#include <octave/oct.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "core/number_text.h"
#include "writer/output.h"

namespace ledger
{
  // How many bytes of a text are escaped between looks for Ctrl-C.
  constexpr std::size_t quit_bytes = std::size_t (1) << 20;

  // The escape of the byte B: a short one where JSON has it, else \u00XX.
  inline void
  append_escape (byte_string& out, unsigned char b)
  {
    switch (b)
      {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        {
          static const char hex[] = "0123456789abcdef";
          const char u[6] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
          out.append (u, 6);
        }
        break;
      }
  }

  // The N bytes of S as one JSON string: the bytes as they are but the
  // quote, the backslash and the control bytes, which are escaped.  Runs
  // of bytes that need no escape are appended in one piece; a long text is
  // read a megabyte at a time, with a look for Ctrl-C in between.  The
  // writer's hottest loop: inlined into its caller.
  LEDGER_INLINE void
  append_string (byte_string& out, const char *s, std::size_t n)
  {
    out += '"';
    std::size_t run = 0;
    for (std::size_t start = 0; start < n; start += quit_bytes)
      {
        if (start > 0)
          octave_quit ();
        const std::size_t end = std::min (n, start + quit_bytes);
        for (std::size_t i = start; i < end; i++)
          {
            const unsigned char b = s[i];
            if (b >= 0x20 && b != '"' && b != '\\')
              continue;
            out.append (s + run, i - run);
            append_escape (out, b);
            run = i + 1;
          }
      }
    out.append (s + run, n - run);
    out += '"';
  }

  // The double X: NaN and the infinities as words with PRESERVE, else as
  // null; any other value in its shortest digits, a whole one with ".0"
  // with POINT.
  LEDGER_INLINE void
  append_double (byte_string& out, double x, bool point, bool preserve)
  {
    if (std::isnan (x))
      out += preserve ? "NaN" : "null";
    else if (std::isinf (x))
      out += ! preserve ? "null" : x > 0 ? "Infinity" : "-Infinity";
    else
      {
        // Written in place; the text takes at most 40 bytes.
        char *p = out.extend (40);
        out.drop (40 - number_text::double_chars (p, x, point));
      }
  }

  // The finite double X as canonical JSON writes numbers.
  inline void
  append_canonical (byte_string& out, double x)
  {
    char *p = out.extend (40);
    out.drop (40 - number_text::canonical_chars (p, x));
  }

  // The integer X in plain digits.
  template <typename T>
  void
  append_integer (byte_string& out, T x)
  {
    char buf[40];
    char *end;
    if constexpr (std::is_signed_v<T>)
      end = number_text::digits (buf, static_cast<long long> (x));
    else
      end = number_text::digits (buf, static_cast<unsigned long long> (x));
    out.append (buf, end - buf);
  }
}

#endif
