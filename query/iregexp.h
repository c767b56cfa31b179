// Regular expressions of match() and search(): the interoperable subset
// (I-Regexp) checked as it is read, and written out in the dialect of the
// interpreter's regexp engine (PCRE): every character that engine treats
// specially escaped, "." as any character but a line break, and for
// match() anchored at both ends.  No recursion: groups are counted.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_QUERY_IREGEXP_H
#define LEDGERKIT_QUERY_IREGEXP_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/utf8.h"

namespace ledger
{
  namespace query
  {
    class iregexp_translator
    {
    public:
      explicit iregexp_translator (const std::string& pattern)
        : s (pattern)
      { }

      // The engine's form into OUT; false when the pattern is no I-Regexp.
      bool translate (std::string& out, bool whole)
      {
        if (! is_utf8 (s.data (), s.size ()))
          return false;
        o = whole ? "\\A(?:" : "(?:";
        int open = 0;
        bool can_repeat = false;
        while (i < s.size ())
          {
            const char c = s[i];
            if (c == '(')
              {
                i++;
                open++;
                o += "(?:";
                can_repeat = false;
                continue;
              }
            if (c == ')')
              {
                if (open == 0)
                  return false;
                i++;
                open--;
                o += ')';
                can_repeat = true;
                continue;
              }
            if (c == '|')
              {
                i++;
                o += '|';
                can_repeat = false;
                continue;
              }
            if (c == '*' || c == '+' || c == '?' || c == '{')
              {
                if (! can_repeat || ! quantifier ())
                  return false;
                can_repeat = false;
                continue;
              }
            if (! atom ())
              return false;
            can_repeat = true;
          }
        if (open != 0)
          return false;
        o += whole ? ")\\z" : ")";
        out = o;
        return true;
      }

    private:
      const std::string& s;
      std::size_t i = 0;
      std::string o;

      static bool is_digit (char c) { return c >= '0' && c <= '9'; }

      bool quantifier ()
      {
        const char c = s[i++];
        if (c != '{')
          {
            o += c;
            return true;
          }
        std::size_t lo = 0, hi = 0;
        if (! count (lo))
          return false;
        o += '{' + std::to_string (lo);
        if (i < s.size () && s[i] == ',')
          {
            i++;
            o += ',';
            if (i < s.size () && is_digit (s[i]))
              {
                if (! count (hi) || hi < lo)
                  return false;
                o += std::to_string (hi);
              }
          }
        if (i >= s.size () || s[i] != '}')
          return false;
        i++;
        o += '}';
        return true;
      }

      bool count (std::size_t& n)
      {
        if (i >= s.size () || ! is_digit (s[i]))
          return false;
        n = 0;
        while (i < s.size () && is_digit (s[i]))
          {
            // The engine takes no more than 65535 repetitions.
            n = n * 10 + (s[i++] - '0');
            if (n > 65535)
              return false;
          }
        return true;
      }

      // One character as the engine reads it literally.
      void literal (std::uint32_t cp)
      {
        if (cp < 0x20 || cp == 0x7F)
          {
            char buf[16];
            std::snprintf (buf, sizeof buf, "\\x{%x}", unsigned (cp));
            o += buf;
          }
        else if (cp < 0x80 && ! ((cp >= '0' && cp <= '9')
                                 || (cp >= 'a' && cp <= 'z')
                                 || (cp >= 'A' && cp <= 'Z')))
          {
            o += '\\';
            o += static_cast<char> (cp);
          }
        else
          append_utf8 (o, cp);
      }

      // The next character of the pattern, well-formed UTF-8.
      std::uint32_t next ()
      {
        const std::size_t n = utf8_char (s.data () + i, s.size () - i);
        const std::uint32_t cp = code_point (s.data () + i, n);
        i += n;
        return cp;
      }

      // A \p{..} or \P{..} after its backslash; the letter is at I.
      bool category ()
      {
        const char kind = s[i++];
        if (i >= s.size () || s[i] != '{')
          return false;
        const std::size_t close = s.find ('}', i);
        if (close == std::string::npos)
          return false;
        const std::string name = s.substr (i + 1, close - i - 1);
        static const char *const known[] = {
          "L", "Lu", "Ll", "Lt", "Lm", "Lo", "M", "Mn", "Mc", "Me",
          "N", "Nd", "Nl", "No", "P", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf",
          "Po", "Z", "Zs", "Zl", "Zp", "S", "Sm", "Sc", "Sk", "So",
          "C", "Cc", "Cf", "Co", "Cn", nullptr };
        bool ok = false;
        for (int k = 0; known[k]; k++)
          ok = ok || name == known[k];
        if (! ok)
          return false;
        i = close + 1;
        o += '\\';
        o += kind;
        o += '{' + name + '}';
        return true;
      }

      // A backslash escape after its backslash: a single character into
      // CP (true with IS_CHAR), or a category written out.
      bool escape (std::uint32_t& cp, bool& is_char)
      {
        if (i >= s.size ())
          return false;
        const char e = s[i];
        is_char = true;
        if (e == 'p' || e == 'P')
          {
            is_char = false;
            return category ();
          }
        i++;
        if (e == 'n')
          cp = '\n';
        else if (e == 'r')
          cp = '\r';
        else if (e == 't')
          cp = '\t';
        else if (std::strchr ("()*+-.?[\\]^{|}", e) && e != '\0')
          cp = static_cast<unsigned char> (e);
        else
          return false;
        return true;
      }

      bool atom ()
      {
        const char c = s[i];
        if (c == '.')
          {
            i++;
            o += "[^\\n\\r]";
            return true;
          }
        if (c == '[')
          return char_class ();
        if (c == '\\')
          {
            i++;
            std::uint32_t cp;
            bool is_char;
            if (! escape (cp, is_char))
              return false;
            if (is_char)
              literal (cp);
            return true;
          }
        if (c == ']' || c == '}')
          return false;
        literal (next ());
        return true;
      }

      // One member of a class: a character into CP, or a category.
      bool class_char (std::uint32_t& cp, bool& is_char)
      {
        if (i >= s.size ())
          return false;
        const char c = s[i];
        if (c == '\\')
          {
            i++;
            return escape (cp, is_char);
          }
        if (c == '[' || c == ']')
          return false;
        is_char = true;
        cp = next ();
        return true;
      }

      bool char_class ()
      {
        i++;   // '['
        o += '[';
        if (i < s.size () && s[i] == '^')
          {
            i++;
            o += '^';
          }
        bool first = true;
        for (;;)
          {
            if (i >= s.size ())
              return false;
            if (s[i] == ']')
              {
                if (first)
                  return false;   // "[]" and "[^]"
                i++;
                o += ']';
                return true;
              }
            if (s[i] == '-')
              {
                // A hyphen stands for itself first or last only.
                const bool last = i + 1 < s.size () && s[i + 1] == ']';
                if (! first && ! last)
                  return false;
                i++;
                o += "\\-";
                first = false;
                continue;
              }
            std::uint32_t lo;
            bool is_char;
            if (! class_char (lo, is_char))
              return false;
            first = false;
            if (! is_char)
              continue;
            if (i + 1 < s.size () && s[i] == '-' && s[i + 1] != ']')
              {
                i++;
                std::uint32_t hi;
                if (! class_char (hi, is_char) || ! is_char || hi < lo)
                  return false;
                literal (lo);
                o += '-';
                literal (hi);
              }
            else
              literal (lo);
          }
      }
    };

    // PATTERN, an I-Regexp, in the engine's dialect into OUT, anchored at
    // both ends when WHOLE; false when PATTERN is no I-Regexp.
    inline bool
    translate_iregexp (const std::string& pattern, std::string& out,
                       bool whole)
    {
      iregexp_translator t (pattern);
      return t.translate (out, whole);
    }
  }
}

#endif
