// The scanner: the text being read and the cursor in it, the blanks and
// comments between values, the bytes of a JSON string, and the first fault
// with its line and column.  The grammar (reader/grammar.h) is built on it;
// the stream's record finders move it along a file.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_SCANNER_H
#define LEDGERKIT_READER_SCANNER_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/byte_source.h"
#include "core/options.h"
#include "core/utf8.h"
#include "reader/byte_blocks.h"
#include "reader/messages.h"

namespace ledger
{
  // One text read: the borrowed text, the cursor, the options and the
  // first fault.
  class scanner
  {
  public:
    scanner (std::string_view document, const settings& options)
      : source (document), allow (options)
    { }

    // The outcome, for the entries and the fuzz harnesses: the first fault's
    // message (empty while none), its code and place, and the cursor.
    const std::string& error_message () const { return message; }
    scan_error error_code () const { return code; }
    std::size_t error_line () const { return fault_line; }
    std::size_t error_column () const { return fault_column; }
    std::size_t cursor () const { return pos; }

    // A fault of the file, not of its text: no code and no place.
    void refuse (const std::string& why) { message = why; }

    // For a reader of records from a buffer that moves along a file: the
    // text is now TEXT with the cursor at AT, and its first byte stands at
    // LINE and COLUMN of the file.  The fault of an earlier record is
    // forgotten; the caches stay, as within one text.
    void point (std::string_view text, std::size_t at)
    {
      source = text;
      pos = at;
    }
    void set_origin (std::size_t line, std::size_t column)
    {
      first_line = line;
      first_column = column;
    }
    void forget_fault ()
    {
      message.clear ();
      code = scan_error::count;
      fault_line = fault_column = 0;
    }
    // Records a fault of the text at the cursor AT.
    void fail_at (std::size_t at, scan_error what)
    {
      pos = at;
      fail (what);
    }

    // The start of a whole text: a UTF-8 byte-order mark is skipped; one of
    // UTF-16 or UTF-32 is named, never guessed at without the mark, and
    // false returned.
    bool open_text ()
    {
      static const struct
      {
        const char *mark;
        std::size_t size;
        scan_error code;
      } marks[] = {
        { "\xFF\xFE\0\0", 4, scan_error::utf32le },
        { "\0\0\xFE\xFF", 4, scan_error::utf32be },
        { "\xFF\xFE", 2, scan_error::utf16le },
        { "\xFE\xFF", 2, scan_error::utf16be },
      };
      if (source.substr (0, 3) == "\xEF\xBB\xBF")
        {
          pos = 3;
          return true;
        }
      for (const auto& m : marks)
        if (source.substr (0, m.size) == std::string_view (m.mark, m.size))
          {
            fail (m.code);
            return false;
          }
      return true;
    }

    // The blanks (and comments) at the cursor; false after a fault.
    bool blanks () { return skip_space (); }

    // The number of bytes of the character at I, as an editor shows it: a
    // well-formed UTF-8 sequence is one character, any other byte one of its
    // own (a stray continuation byte, a lead byte cut short).
    static std::size_t char_size (std::string_view text, std::size_t i)
    {
      const std::size_t k = utf8_char (text.data () + i, text.size () - i);
      return k ? k : 1;
    }

  protected:
    std::string_view source;
    std::size_t pos = 0;
    settings allow;
    std::string message;
    scan_error code = scan_error::count;
    std::size_t fault_line = 0;
    std::size_t fault_column = 0;
    // The place of the text's first byte in a larger one.
    std::size_t first_line = 1;
    std::size_t first_column = 1;
    // Values (or escapes, comments, lines) left before Ctrl-C is looked at.
    int countdown = values_per_check;

    static constexpr int values_per_check = 4096;

    bool at_end () const { return pos >= source.size (); }

    unsigned char byte () const { return source[pos]; }

    static bool is_digit (unsigned char b) { return b >= '0' && b <= '9'; }

    // Ctrl-C: the interpreter's own check, which throws out of the read; what
    // was built so far is released on the way out.
    void tick ()
    {
      if (--countdown == 0)
        {
          countdown = values_per_check;
          octave_quit ();
        }
    }

    // The end of the next stretch of at most BYTES_PER_CHECK bytes from FROM;
    // a loop over bytes stops there to look at Ctrl-C.
    std::size_t stretch (std::size_t from) const
    {
      return std::min (source.size (), from + bytes_per_check);
    }

    // Eight bytes at POS, in the order of the text.
    uint64_t word_at (std::size_t at) const
    {
      uint64_t w;
      std::memcpy (&w, source.data () + at, sizeof w);
      return w;
    }

    static bool blank (unsigned char b)
    {
      return b == ' ' || b == '\n' || b == '\r' || b == '\t';
    }

    // Most calls find a value's first byte or a comma at once, or after
    // the one space of ": " and ", ": that is looked at here, small
    // enough to be inlined; longer runs of blanks and comments go to
    // blank_run.
    bool skip_space ()
    {
      const std::size_t n = source.size ();
      if (pos < n)
        {
          const unsigned char b = source[pos];
          if (b == ' ')
            {
              if (pos + 1 < n && ! blank (source[pos + 1])
                  && source[pos + 1] != '/')
                {
                  pos++;
                  return true;
                }
            }
          else if (! blank (b) && b != '/')
            return true;
        }
      return blank_run ();
    }

    bool blank_run ()
    {
      const unsigned char *p
        = reinterpret_cast<const unsigned char *> (source.data ());
      const std::size_t n = source.size ();
      while (pos < n)
        {
          const unsigned char b = p[pos];
          if (blank (b))
            {
              // A run of blanks up to the end of its megabyte of the text,
              // where Ctrl-C is looked at; indentation eight at a time.
              const std::size_t stop
                = std::min (n, (pos | (bytes_per_check - 1)) + 1);
              pos = spaces_to (pos + 1, stop);
              while (pos < stop && blank (p[pos]))
                pos++;
              if (pos == stop && stop < n)
                octave_quit ();
              continue;
            }
          if (b != '/' || pos + 1 >= n
              || (source[pos+1] != '/' && source[pos+1] != '*'))
            return true;
          if (! allow.comments)
            {
              fail (scan_error::comments_off);
              return false;
            }
          tick ();
          if (source[pos+1] == '/')
            skip_line_comment ();
          else if (! skip_block_comment ())
            return false;
        }
      return true;
    }

    // The first byte from FROM on that is not a space, or a space before
    // it (the last few before STOP, and on a big-endian machine the start
    // of a word), for a loop over bytes to go on from.
    std::size_t spaces_to (std::size_t from, std::size_t stop) const
    {
#if defined (LEDGERKIT_BYTE_BLOCKS)
      const unsigned char *p
        = reinterpret_cast<const unsigned char *> (source.data ());
      while (stop - from >= block_bytes)
        {
          const unsigned other = non_spaces (p + from);
          if (other)
            return from + __builtin_ctz (other);
          from += block_bytes;
        }
#endif
      while (stop - from >= 8)
        {
          const uint64_t other = word_at (from) ^ 0x2020202020202020u;
          if (other == 0)
            {
              from += 8;
              continue;
            }
#if defined (__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
          // The spaces before the first other byte, at once.
          from += __builtin_ctzll (other) >> 3;
#endif
          break;
        }
      return from;
    }

    // Up to the line feed that ends it, or the end of the text.
    void skip_line_comment ()
    {
      const std::size_t n = source.size ();
      std::size_t from = pos + 2;
      for (;;)
        {
          const std::size_t stop = stretch (from);
          const void *lf = std::memchr (source.data () + from, '\n',
                                        stop - from);
          if (lf)
            {
              pos = static_cast<const char *> (lf) - source.data ();
              return;
            }
          if (stop == n)
            {
              pos = n;
              return;
            }
          octave_quit ();
          from = stop;
        }
    }

    // The closing pair is searched from after the opening one, so "/*/" is
    // not a whole comment.
    bool skip_block_comment ()
    {
      const char *base = source.data ();
      const std::size_t n = source.size ();
      std::size_t from = pos + 2;
      std::size_t check = stretch (from);
      while (from < n)
        {
          if (from >= check)
            {
              octave_quit ();
              check = stretch (from);
            }
          const void *star = std::memchr (base + from, '*', check - from);
          if (! star)
            {
              from = check;
              continue;
            }
          std::size_t s = static_cast<const char *> (star) - base;
          if (s + 1 < n && base[s+1] == '/')
            {
              pos = s + 2;
              return true;
            }
          from = s + 1;
        }
      fail (scan_error::unterminated_comment);
      return false;
    }

    // Line and column of POS: lines counted by line feeds, columns in
    // characters from the line's start; a character that POS falls inside
    // is the one named.
    void place (std::size_t& line, std::size_t& column) const
    {
      const char *b = source.data ();
      line = first_line;
      std::size_t line_start = 0;
      for (std::size_t from = 0; from < pos; )
        {
          const std::size_t stop = std::min (pos, from + bytes_per_check);
          const std::size_t feeds = std::count (b + from, b + stop, '\n');
          if (feeds)
            {
              line += feeds;
              line_start = from + std::string_view (b + from, stop - from)
                                  .rfind ('\n') + 1;
            }
          from = stop;
          if (from < pos)
            octave_quit ();
        }
      column = line == first_line ? first_column : 1;
      for (std::size_t i = line_start; i < pos; column++)
        {
          const std::size_t size = char_size (source, i);
          if (i + size > pos)
            break;
          i += size;
          if ((column & 0xFFFFF) == 0)
            octave_quit ();
        }
    }

    // The first fault wins; its message and place are kept.
    void fail (scan_error what)
    {
      if (! message.empty ())
        return;
      code = what;
      place (fault_line, fault_column);
      message = std::string (text_of (what)) + " at line "
                + std::to_string (fault_line) + ", column "
                + std::to_string (fault_column) + ".";
    }

    // ---- strings --------------------------------------------------------

    static bool verbatim_byte (unsigned char b)
    {
      return b >= 0x20 && b != '"' && b != '\\';
    }

    // Eight bytes from I, all digits.
    bool eight_digits (std::size_t i) const
    {
      const uint64_t w = word_at (i);
      const uint64_t high = 0x8080808080808080u;
      // A byte below '0' borrows, one above '9' carries into its high bit.
      return (((w - 0x3030303030303030u) | (w + 0x4646464646464646u))
              & high) == 0;
    }

    // The first byte from I on that is not a decimal digit, or the end:
    // sixteen at a time, then eight, for the long fractions of coordinates
    // and measurements.  Not looked at for Ctrl-C: converting the literal
    // takes longer than this, and cannot be stopped either.
    std::size_t digits_from (std::size_t i) const
    {
      const std::size_t n = source.size ();
#if defined (LEDGERKIT_BYTE_BLOCKS)
      if (n - i >= block_bytes)
        {
          const unsigned other = non_digits (
            reinterpret_cast<const unsigned char *> (source.data ()) + i);
          if (other)
            return i + __builtin_ctz (other);
          i += block_bytes;
        }
#endif
      while (n - i >= 8 && eight_digits (i))
        i += 8;
      while (i < n && is_digit (source[i]))
        i++;
      return i;
    }

    // Index of the first byte at or after FROM not copied verbatim.  Most
    // strings end within sixteen bytes: that is looked at where the call
    // is made.
    std::size_t verbatim_run (std::size_t from) const
    {
#if defined (LEDGERKIT_BYTE_BLOCKS)
      if (source.size () - from >= block_bytes)
        {
          const unsigned stops = run_stops (
            reinterpret_cast<const unsigned char *> (source.data ()) + from);
          if (stops)
            return from + __builtin_ctz (stops);
          from += block_bytes;
        }
#endif
      return long_run (from);
    }

    std::size_t long_run (std::size_t from) const
    {
      const unsigned char *p
        = reinterpret_cast<const unsigned char *> (source.data ());
      for (;;)
        {
          const std::size_t stop = stretch (from);
#if defined (LEDGERKIT_BYTE_BLOCKS)
          while (stop - from >= block_bytes)
            {
              const unsigned stops = run_stops (p + from);
              if (stops)
                return from + __builtin_ctz (stops);
              from += block_bytes;
            }
#endif
          // Eight bytes at a time while none is a control byte, a quote or a
          // reverse solidus.
          while (stop - from >= 8)
            {
              const uint64_t w = word_at (from);
              const uint64_t ones = 0x0101010101010101u;
              const uint64_t high = 0x8080808080808080u;
              const uint64_t quote = w ^ (ones * '"');
              const uint64_t solidus = w ^ (ones * '\\');
              if (((w - ones * 0x20) | (quote - ones) | (solidus - ones))
                  & high & ~w)
                break;
              from += 8;
            }
          while (from < stop && verbatim_byte (p[from]))
            from++;
          if (from < stop || stop == source.size ())
            return from;
          octave_quit ();
        }
    }

    // A JSON string from its opening quote at POS; its decoded bytes go to
    // OUT.
    bool string_value (std::string& out)
    {
      pos++;
      const std::size_t n = source.size ();
      while (pos < n)
        {
          std::size_t run = verbatim_run (pos);
          out.append (source.data () + pos, run - pos);
          pos = run;
          if (pos >= n)
            break;
          unsigned char b = byte ();
          if (b == '"')
            {
              pos++;
              return true;
            }
          if (b < 0x20)
            {
              fail (scan_error::raw_control);
              return false;
            }
          if (! escape (out))
            return false;
        }
      fail (scan_error::unterminated_string);
      return false;
    }

    // POS on the reverse solidus.
    bool escape (std::string& out)
    {
      tick ();
      pos++;
      if (at_end ())
        {
          fail (scan_error::unterminated_string);
          return false;
        }
      const char c = escaped_byte (source[pos]);
      if (c)
        {
          pos++;
          out.push_back (c);
          return true;
        }
      if (source[pos] == 'u')
        {
          pos++;
          return unicode_escape (out);
        }
      fail (scan_error::invalid_escape);
      return false;
    }

    // The byte that the escape of B stands for, or 0 where B is not one
    // of the escapes of one letter (a "u", or a fault).
    static char escaped_byte (unsigned char b)
    {
      switch (b)
        {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
        }
    }

    // POS just past the "u".
    bool unicode_escape (std::string& out)
    {
      int64_t cp = hex4 ();
      if (cp < 0)
        {
          fail (scan_error::invalid_u_escape);
          return false;
        }
      if ((cp & ~0x3FF) == 0xD800)
        {
          if (source.size () - pos < 2 || source[pos] != '\\'
              || source[pos+1] != 'u')
            {
              fail (scan_error::invalid_u_escape);
              return false;
            }
          pos += 2;
          int64_t low = hex4 ();
          if (low < 0 || (low & ~0x3FF) != 0xDC00)
            {
              fail (scan_error::invalid_u_escape);
              return false;
            }
          cp = 0x10000 + (cp - 0xD800) * 1024 + (low - 0xDC00);
        }
      else if ((cp & ~0x3FF) == 0xDC00)
        {
          fail (scan_error::invalid_u_escape);
          return false;
        }
      append_utf8 (out, static_cast<std::uint32_t> (cp));
      return true;
    }

    int64_t hex4 ()
    {
      if (source.size () - pos < 4)
        return -1;
      int64_t v = 0;
      for (std::size_t i = 0; i < 4; i++)
        {
          unsigned char b = source[pos+i];
          int d;
          if (is_digit (b))
            d = b - '0';
          else if (b >= 'a' && b <= 'f')
            d = b - 'a' + 10;
          else if (b >= 'A' && b <= 'F')
            d = b - 'A' + 10;
          else
            return -1;
          v = v * 16 + d;
        }
      pos += 4;
      return v;
    }
  };
}

#endif
