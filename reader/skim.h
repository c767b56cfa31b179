// The pass over a value that nothing keeps: a tight loop that checks the
// text as the grammar does and makes nothing, with no call on a builder.
// Strings are passed a word at a time between quotes and backslashes,
// numbers checked against the JSON number grammar without converting
// them, containers counted on a stack of their closing brackets.
//
// It takes only plain JSON and stops short of whatever it is not sure of
// (a fault, a comment, NaN or Infinity, a last comma, nesting past
// MaxDepth): the grammar then reads that value from its start, so that
// what is taken and every fault with its place stay the grammar's own.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_SKIM_H
#define LEDGERKIT_READER_SKIM_H

#include <octave/oct.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/options.h"
#include "reader/byte_blocks.h"
#include "reader/scanner.h"

namespace ledger
{
  class skimmer : public scanner
  {
  public:
    skimmer (std::string_view document, const settings& options)
      : scanner (document, options)
    { }

  protected:
    // The value at the cursor, DEPTH deep, passed over: true with the
    // cursor after it; false with the cursor where it was and no fault
    // recorded, for the grammar to read it.
    bool skim_value (int depth)
    {
      // Not again over a stretch it stopped short in: the grammar reads
      // the values that hold it, each of which would be skimmed as far.
      if (source.data () == held_text && pos < held_until)
        return false;
      const std::size_t start = pos;
      if (skim (depth))
        return true;
      held_text = source.data ();
      held_until = pos;
      forget_fault ();
      pos = start;
      return false;
    }

  private:
    // The text and the place where the last skim stopped short.
    const char *held_text = nullptr;
    std::size_t held_until = 0;
    // The closing brackets of the containers open, innermost last.
    std::string closers;
    // The bytes of an escape, checked and thrown away.
    std::string escaped;

    bool skim (int depth)
    {
      const unsigned char *p
        = reinterpret_cast<const unsigned char *> (source.data ());
      const std::size_t n = source.size ();
      closers.clear ();
      for (;;)
        {
          // A value.
          if (depth + static_cast<int> (closers.size ()) > allow.max_depth
              || pos >= n)
            return false;
          tick ();
          switch (p[pos])
            {
            case '"':
              if (! skim_string ())
                return false;
              break;
            case '[':
              pos++;
              if (! gap ())
                return false;
              if (pos < n && p[pos] == ']')
                {
                  pos++;
                  break;
                }
              closers.push_back (']');
              continue;
            case '{':
              pos++;
              if (! gap ())
                return false;
              if (pos < n && p[pos] == '}')
                {
                  pos++;
                  break;
                }
              closers.push_back ('}');
              if (! skim_key ())
                return false;
              continue;
            case 't':
              if (! word ("true", 4))
                return false;
              break;
            case 'f':
              if (! word ("false", 5))
                return false;
              break;
            case 'n':
              if (! word ("null", 4))
                return false;
              break;
            default:
              if (! skim_number ())
                return false;
              break;
            }
          // After a value: the containers it closes, up to one that goes
          // on after a comma.
          for (;;)
            {
              if (closers.empty ())
                return true;
              if (! gap () || pos >= n)
                return false;
              const unsigned char b = p[pos];
              if (b == static_cast<unsigned char> (closers.back ()))
                {
                  pos++;
                  closers.pop_back ();
                  continue;
                }
              if (b != ',')
                return false;
              pos++;
              if (! gap () || pos >= n)
                return false;
              // A last comma is the grammar's to judge.
              if (p[pos] == ']' || p[pos] == '}')
                return false;
              if (closers.back () == '}' && ! skim_key ())
                return false;
              break;
            }
        }
    }

    // The blanks (and comments, where allowed) before a token: none here,
    // where the call is made; one, or a line feed and short indentation,
    // next; more or a comment by the scanner.
    bool gap ()
    {
      if (pos < source.size () && token_byte (source[pos]))
        return true;
      return some_gap ();
    }

    bool some_gap ()
    {
      const std::size_t n = source.size ();
      if (n - pos >= 2 && source[pos] == ' ' && token_byte (source[pos+1]))
        {
          pos++;
          return true;
        }
#if defined (LEDGERKIT_BYTE_BLOCKS)
      // A line feed and the next line's indentation, when it is short.
      if (n - pos > block_bytes && source[pos] == '\n')
        {
          const unsigned other = non_spaces (
            reinterpret_cast<const unsigned char *> (source.data ()) + pos + 1);
          const std::size_t at = pos + 1 + __builtin_ctz (other | 0x10000u);
          if (at < pos + 1 + block_bytes && token_byte (source[at]))
            {
              pos = at;
              return true;
            }
        }
#endif
      return skip_space ();
    }

    // Neither a blank nor the start of a comment.
    static bool token_byte (unsigned char b) { return b > ' ' && b != '/'; }

    bool word (const char *w, std::size_t len)
    {
      if (source.size () - pos < len
          || std::memcmp (source.data () + pos, w, len) != 0)
        return false;
      pos += len;
      return true;
    }

    // A member's name, its colon and the blanks before its value.
    bool skim_key ()
    {
      if (pos >= source.size () || source[pos] != '"' || ! skim_string ())
        return false;
      if (! gap () || pos >= source.size () || source[pos] != ':')
        return false;
      pos++;
      return gap ();
    }

    // A string from its opening quote.
    bool skim_string ()
    {
      const std::size_t n = source.size ();
      std::size_t i = pos + 1;
      for (;;)
        {
          i = verbatim_run (i);
          if (i >= n)
            return false;
          const unsigned char b = source[i];
          if (b == '"')
            {
              pos = i + 1;
              return true;
            }
          if (b != '\\')
            return false;
          // An escape of one byte is checked here, \u and faults by the
          // scanner.
          if (i + 1 < n && escaped_byte (source[i+1]))
            {
              tick ();
              i += 2;
              continue;
            }
          pos = i;
          escaped.clear ();
          if (! escape (escaped))
            return false;
          i = pos;
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool skim_number ()
    {
      const std::size_t n = source.size ();
      std::size_t i = pos;
      if (source[i] == '-')
        i++;
      if (i >= n || ! is_digit (source[i]))
        return false;
      if (source[i] == '0')
        {
          i++;
          if (i < n && is_digit (source[i]))
            return false;
        }
      else
        i = digits_from (i + 1);
      if (i < n && source[i] == '.')
        {
          i++;
          if (i >= n || ! is_digit (source[i]))
            return false;
          i = digits_from (i + 1);
        }
      if (i < n && (source[i] == 'e' || source[i] == 'E'))
        {
          i++;
          if (i < n && (source[i] == '+' || source[i] == '-'))
            i++;
          if (i >= n || ! is_digit (source[i]))
            return false;
          i = digits_from (i + 1);
        }
      pos = i;
      return true;
    }
  };
}

#endif
