// The text a "Keep" write edits, as a light index of byte spans: each
// value's span, and for each member of a container its piece of the text
// (the blanks and comments before it, its key, its value, its comma and a
// comment on its line after it).  The text has been read by the reader
// first, so this walk only finds the spans and checks no grammar.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_KEPT_TEXT_H
#define LEDGERKIT_WRITER_KEPT_TEXT_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace ledger
{
  constexpr std::size_t no_place = static_cast<std::size_t> (-1);

  // One value of the text: [begin, end); a container's members are
  // members[first] .. members[first + count - 1].
  struct kept_node
  {
    std::size_t begin = 0;
    std::size_t end = 0;
    char kind = 0;              // '{', '[' or 0 for any other value
    std::size_t first = 0;
    std::size_t count = 0;
  };

  // One member or element.  Its piece runs from LEAD (where the previous
  // piece ended, or after the bracket) to PIECE_END; an element's key span
  // is empty, at its value.  COMMA is no_place for a last member without
  // one; the piece then ends at its value or after a comment on its line.
  struct kept_member
  {
    std::size_t lead = 0;
    std::size_t key_begin = 0;
    std::size_t key_end = 0;
    std::size_t node = 0;
    std::size_t comma = no_place;
    std::size_t piece_end = 0;
  };

  // What the comparing read of a text learnt of its values, numbered in
  // the text's order: whether each is the same as the value of the tree
  // PAIRED with it (null for none); of a container found the same, where
  // it ends and how many values it holds, itself included (0 elsewhere).
  struct kept_verdicts
  {
    std::vector<char> same;
    std::vector<const octave_value *> paired;
    std::vector<std::size_t> ends;
    std::vector<std::size_t> sizes;

    // Room for the values of a text of N bytes, guessed at one in eight
    // bytes and at most 65536 at first: no growing for a short text, and
    // little for a long one.
    void expect (std::size_t n)
    {
      const std::size_t guess = std::min<std::size_t> (n / 8, 1 << 16) + 16;
      same.reserve (guess);
      paired.reserve (guess);
      ends.reserve (guess);
      sizes.reserve (guess);
    }
  };

  class kept_text
  {
  public:
    std::string_view text;
    // Indexed by value in the text's order; nodes[0] is the document's.
    // Where the index is lazy, the values within a container known to be
    // the same are found only when node () is asked for it.
    std::vector<kept_node> nodes;
    // A container's members are added at the end when it is indexed:
    // references to those before stay.
    std::deque<kept_member> members;

    // Indexes TEXT, which the reader has read as one value with comments,
    // trailing commas and NaN/Infinity allowed.
    explicit kept_text (std::string_view t) : text (t)
    {
      walk (skip_blanks (bom (), true), 0);
    }

    // The same, but for the insides of the containers that KNOWN (of the
    // same text) found the same: those are indexed when asked for.
    kept_text (std::string_view t, const kept_verdicts& known)
      : text (t), nodes (known.same.size ()), lazy (&known)
    {
      walk (skip_blanks (bom (), true), 0);
    }

    // Node I, its members indexed.
    const kept_node& node (std::size_t i)
    {
      if (nodes[i].kind && nodes[i].first == no_place)
        walk (nodes[i].begin, i);
      return nodes[i];
    }

  private:
    const kept_verdicts *lazy = nullptr;

    // Indexes the value at P, node NEXT, and what it holds but for the
    // containers of the lazy index's that it holds.
    void walk (std::size_t p, std::size_t next)
    {
      const std::size_t top = next;
      std::vector<std::size_t> open;        // nodes of the open containers
      std::vector<std::size_t> bases;       // their first pending member
      std::vector<kept_member> pending;
      bool key_next = false;
      unsigned ticks = 0;
      while (p < text.size ())
        {
          if (++ticks % 4096 == 0)
            OCTAVE_QUIT;
          const char c = text[p];
          if (c == ',')
            {
              kept_member& m = pending.back ();
              m.comma = p;
              m.piece_end = after_comment (p + 1);
              key_next = ! open.empty () && nodes[open.back ()].kind == '{';
              p = skip_blanks (p + 1, true);
              continue;
            }
          if (c == ':')
            {
              p = skip_blanks (p + 1, true);
              continue;
            }
          if (c == '}' || c == ']')
            {
              const std::size_t n = open.back ();
              const std::size_t base = bases.back ();
              if (pending.size () > base && pending.back ().comma == no_place)
                pending.back ().piece_end
                  = after_comment (nodes[pending.back ().node].end);
              nodes[n].end = p + 1;
              nodes[n].first = members.size ();
              nodes[n].count = pending.size () - base;
              for (std::size_t i = base; i < pending.size (); i++)
                members.push_back (pending[i]);
              pending.resize (base);
              open.pop_back ();
              bases.pop_back ();
              key_next = false;
              if (open.empty ())
                return;
              p = skip_blanks (p + 1, true);
              continue;
            }
          // A value, or a key where one is due.
          const bool in_object = ! open.empty ()
                                 && nodes[open.back ()].kind == '{';
          if (in_object && (key_next || pending.size () == bases.back ()))
            {
              kept_member m;
              m.lead = lead_start (pending, bases.back (), open.back ());
              m.key_begin = p;
              m.key_end = string_end (p);
              pending.push_back (m);
              key_next = false;
              p = skip_blanks (m.key_end, true);
              continue;
            }
          if (! open.empty () && nodes[open.back ()].kind == '[')
            {
              kept_member m;
              m.lead = lead_start (pending, bases.back (), open.back ());
              m.key_begin = m.key_end = p;
              pending.push_back (m);
            }
          const std::size_t at = next++;
          if (at >= nodes.size ())
            nodes.resize (at + 1);
          kept_node& v = nodes[at];
          v.begin = p;
          if (! open.empty ())
            pending.back ().node = at;
          if (c == '{' || c == '[')
            {
              v.kind = c;
              if (lazy && at != top && lazy->same[at] && lazy->sizes[at])
                {
                  // The same as the tree's: indexed only if asked for.
                  v.end = lazy->ends[at];
                  v.first = no_place;
                  next = at + lazy->sizes[at];
                }
              else
                {
                  open.push_back (at);
                  bases.push_back (pending.size ());
                  key_next = (c == '{');
                  p = skip_blanks (p + 1, true);
                  continue;
                }
            }
          else
            v.end = c == '"' ? string_end (p) : scalar_end (p);
          if (open.empty ())
            return;
          p = skip_blanks (v.end, true);
        }
    }

  public:
    // The end of the blanks and comments from P on.
    std::size_t skip_blanks (std::size_t p, bool comments) const
    {
      const std::size_t n = text.size ();
      while (p < n)
        {
          const char c = text[p];
          if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            {
              // Indentation eight spaces at a time.
              p++;
              std::uint64_t w;
              while (n - p >= 8
                     && (std::memcpy (&w, text.data () + p, 8),
                         w == 0x2020202020202020u))
                p += 8;
            }
          else if (comments && c == '/' && p + 1 < n && text[p + 1] == '/')
            {
              while (p < n && text[p] != '\n')
                p++;
            }
          else if (comments && c == '/' && p + 1 < n && text[p + 1] == '*')
            p = block_end (p);
          else
            break;
        }
      return p;
    }

    // The start of the blanks just before P (no comment among them).
    std::size_t blanks_before (std::size_t p, std::size_t floor) const
    {
      while (p > floor && is_blank (text[p - 1]))
        p--;
      return p;
    }

    // The indentation of the line that holds P: its blanks from the line's
    // start.  A line longer than any laid out by indentation (64 KB before
    // P) has none: the look back stays short on a text of one line.
    std::string_view line_indent (std::size_t p) const
    {
      const std::size_t floor = p > 65536 ? p - 65536 : 0;
      std::size_t s = p;
      while (s > floor && text[s - 1] != '\n')
        s--;
      if (s == floor && s > 0)
        return std::string_view ();
      std::size_t e = s;
      while (e < p && (text[e] == ' ' || text[e] == '\t'))
        e++;
      return text.substr (s, e - s);
    }

    // Whether the text writes a whole number as digits alone (PLAIN) and
    // with ".0" (POINT), from the numbers it holds; a string or a comment
    // holds none.
    void number_forms (bool& plain, bool& point) const
    {
      const std::size_t n = text.size ();
      std::size_t p = 0;
      unsigned ticks = 0;
      while (p < n && ! (plain && point))
        {
          if (++ticks % 4096 == 0)
            OCTAVE_QUIT;
          const char c = text[p];
          if (c == '"')
            p = string_end (p);
          else if (c == '/')
            p = std::max (skip_blanks (p, true), p + 1);
          else if (c == '-' || (c >= '0' && c <= '9'))
            {
              const std::size_t e = scalar_end (p);
              const std::string_view t = text.substr (p, e - p);
              if (t.find_first_of (".eEIN") == std::string_view::npos)
                plain = true;
              else if (t.size () > 2 && t.substr (t.size () - 2) == ".0")
                point = true;
              p = e;
            }
          else
            p++;
        }
    }

    static bool is_blank (char c)
    {
      return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

  private:
    // After a byte-order mark, if the text starts with one.
    std::size_t bom () const
    {
      return text.substr (0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    }

    std::size_t lead_start (const std::vector<kept_member>& pending,
                            std::size_t base, std::size_t container) const
    {
      if (pending.size () > base)
        return pending.back ().piece_end;
      return nodes[container].begin + 1;
    }

    // After the spaces and comments that follow P on its own line, if a
    // comment is among them; else P.
    std::size_t after_comment (std::size_t p) const
    {
      std::size_t q = p;
      std::size_t end = p;
      const std::size_t n = text.size ();
      while (q < n)
        {
          const char c = text[q];
          if (c == ' ' || c == '\t')
            q++;
          else if (c == '/' && q + 1 < n && text[q + 1] == '/')
            {
              // As the reader reads it: to the line feed, a carriage
              // return before it left to the line end.
              while (q < n && text[q] != '\n')
                q++;
              end = q < n && text[q - 1] == '\r' ? q - 1 : q;
              break;
            }
          else if (c == '/' && q + 1 < n && text[q + 1] == '*')
            {
              const std::size_t b = block_end (q);
              // A comment that runs on to other lines stays where it is.
              if (text.substr (q, b - q).find ('\n') != std::string_view::npos)
                break;
              q = end = b;
            }
          else
            break;
        }
      return end;
    }

    std::size_t block_end (std::size_t p) const
    {
      const std::size_t e = text.find ("*/", p + 2);
      return e == std::string_view::npos ? text.size () : e + 2;
    }

    std::size_t string_end (std::size_t p) const
    {
      const std::size_t n = text.size ();
      for (p++; p < n; p++)
        {
          if (text[p] == '\\')
            p++;
          else if (text[p] == '"')
            return p + 1;
        }
      return n;
    }

    std::size_t scalar_end (std::size_t p) const
    {
      const std::size_t n = text.size ();
      while (p < n)
        {
          const char c = text[p];
          if (is_blank (c) || c == ',' || c == ']' || c == '}' || c == '/'
              || c == ':')
            break;
          p++;
        }
      return p;
    }
  };
}

#endif
