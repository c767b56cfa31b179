// The reader's grammar: basic_parser<builder> reads JSON text, value by
// value, and hands what it reads to a builder that makes the values; the
// builder of trees (reader/tree_builder.h) keeps the kind, order and digits
// of every JSON value, the builder of Plain values makes ordinary ones.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_GRAMMAR_H
#define LEDGERKIT_READER_GRAMMAR_H

#include <octave/oct.h>
#include <octave/lo-ieee.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "core/number_text.h"
#include "core/options.h"
#include "reader/messages.h"
#include "reader/skim.h"

// The builder: every call the grammar makes on it.
//
//   class builder
//   {
//   public:
//     // What the builder makes of one JSON value.  The grammar only holds
//     // it, moves it into push or passes it back; it never looks inside.
//     // A default-made one is "no value": what the grammar returns after a
//     // fault.  A value may refer to what the builder keeps (its stacks):
//     // that stays the builder's until the value is pushed and its
//     // container made, or dropped with the container, or given to result.
//     using value = ...;
//     // A place on the builder's stack of members, copyable.
//     using mark = ...;
//
//     // One builder per parser: per read of a text, or per stream of
//     // records.  What a module keeps from read to read the builder
//     // borrows with lent<> (reader/kept_state.h).
//     explicit builder (const settings& options);
//
//     // A string's decoded bytes, N of them (0 for ""), as UTF-8 and with
//     // whatever raw bytes the text held.  The bytes are lent for the call
//     // only: the text's own, or the grammar's scratch after escapes.
//     value text (const char *bytes, std::size_t n);
//     // A member name, the same way; made before its member is read.
//     value key (std::string_view name);
//
//     value boolean (bool b);
//     value null ();
//     // A number: a literal with a fraction or an exponent, -0, NaN and
//     // Infinity (with InfNaN), an integer of magnitude up to 2^53 (without
//     // Integers), and an integer beyond the 64-bit ranges, rounded.
//     value real (double d);
//     // An integer literal, exact: without Integers one of magnitude above
//     // 2^53, int64 when negative and uint64 when positive; with Integers
//     // any but -0, int64 where it fits and uint64 above.
//     value int64 (int64_t v);
//     value uint64 (uint64_t v);
//
//     // "[]" and "{}".  The grammar has called open already and pushed
//     // nothing since; it calls neither drop nor array/object for them.
//     value empty_array ();
//     value empty_object ();
//
//     // The top of the stack, before a container's first member.  Calls
//     // may nest: an inner container's members go above the outer's.
//     mark open ();
//     // A finished member, moved in: an element of an array, a value of
//     // JSON Lines, or for an object first its key, then its member, both
//     // pushed once the member is complete.
//     void push (value&& v);
//     // The container of everything pushed since BASE, which it takes off
//     // the stack: the elements in order as an array; the keys and members
//     // as an object, in the text's order, repeated keys included; the
//     // values of JSON Lines as the column that the option Lines gives.
//     value array (mark base);
//     value object (mark base);
//     value lines (mark base);
//     // After a fault: release everything pushed since BASE.  Values made
//     // and not yet pushed when the fault came are let go of without a
//     // call; the builder releases what they hold by the read's end.
//     void drop (mark base);
//
//     // The host value of a result of parse, lines or value_at, "no value"
//     // included (after a fault); called once for each.
//     octave_value result (value& v);
//
//     // Optional: true while what is read now is not kept, so that a
//     // number is checked and not converted (its call then gets 0).
//     bool skipping () const;
//     // Optional, with skipping: the value of one passed over whole
//     // without a call on the builder (reader/skim.h), which the grammar
//     // returns for it.  A builder that counts every value it is not
//     // keeping leaves it out, and is called for each.
//     value skipped ();
//   };
//
// Ctrl-C may throw out of the read between any two calls, and a call may
// throw itself: the builder's destructor leaves what it keeps ready for the
// module's next read.  A mark, and the value given to result, may be taken
// by reference to const; any call may be static or const.

namespace ledger
{
  // Whether a builder says when it keeps nothing (skipping ()).
  template <typename B, typename = void>
  struct says_skipping : std::false_type { };
  template <typename B>
  struct says_skipping<B, std::void_t<decltype (std::declval<const B&> ()
                                                .skipping ())>>
    : std::true_type { };

  // Whether a builder lets a value it is not keeping pass without a call
  // (skipped ()).
  template <typename B, typename = void>
  struct lets_skim : std::false_type { };
  template <typename B>
  struct lets_skim<B, std::void_t<decltype (std::declval<B&> ().skipped ())>>
    : std::true_type { };

  // One parse of a borrowed text with the options given; what it builds is
  // BUILDER's (a tree, or ordinary values).
  template <typename builder>
  class basic_parser : public skimmer
  {
  public:
    using built = typename builder::value;

    basic_parser (std::string_view document, const settings& options)
      : skimmer (document, options), build (options)
    { }

    // The host value of a result of parse, lines or value_at.
    octave_value result (built& v) { return build.result (v); }

    // The builder, for what it needs to know before the read.
    builder& builder_used () { return build; }

    // A whole text: one value, with nothing but blanks (and comments,
    // where allowed) around it.
    built parse ()
    {
      if (! open_text ())
        return built ();
      if (! skip_space ())
        return built ();
      if (at_end ())
        {
          fail (scan_error::no_value);
          return built ();
        }
      return last_value ();
    }

    // A value and the blanks after it, which must end the text.
    built last_value ()
    {
      built root = value_at (0);
      if (! message.empty () || ! skip_space ())
        return built ();
      if (! at_end ())
        {
          fail (scan_error::text_after_value);
          return built ();
        }
      return root;
    }

    // JSON Lines: each line holds one value or nothing but blanks (and
    // comments, where allowed); the values made one by the builder's lines.
    // The text is cut short at the end of each line in turn, so that a line
    // is read as a text of its own while the cursor keeps its place in the
    // whole text.
    built lines ()
    {
      const std::string_view all = source;
      if (! open_text ())
        return built ();
      const auto base = build.open ();
      std::size_t from = 0;
      while (from <= all.size ())
        {
          tick ();
          std::size_t end = all.find ('\n', from);
          if (end == std::string_view::npos)
            end = all.size ();
          source = all.substr (0, end);
          if (! skip_space ())
            return drop (base);
          if (! at_end ())
            {
              built root = last_value ();
              if (! message.empty ())
                return drop (base);
              build.push (std::move (root));
            }
          from = end + 1;
          pos = from;
        }
      source = all;
      return build.lines (base);
    }

    // One value at the cursor, nested DEPTH deep: the document's (DEPTH 0)
    // or a member of a container, also one that a caller reads itself.
    built value_at (int depth)
    {
      if (depth > allow.max_depth)
        {
          fail (scan_error::too_deep);
          return built ();
        }
      if (at_end ())
        {
          fail (scan_error::unexpected_end);
          return built ();
        }
      tick ();
      if constexpr (says_skipping<builder>::value && lets_skim<builder>::value)
        if (build.skipping () && skim_value (depth))
          return build.skipped ();
      switch (byte ())
        {
        case '"':
          return string_node ();
        case '[':
          return array (depth);
        case '{':
          return object (depth);
        default:
          break;
        }
      unsigned char b = byte ();
      // A word is looked for only where its first letter stands: a
      // number is not held against three words first.
      if (b == 't' && starts_with ("true"))
        {
          pos += 4;
          return build.boolean (true);
        }
      if (b == 'f' && starts_with ("false"))
        {
          pos += 5;
          return build.boolean (false);
        }
      if (b == 'n' && starts_with ("null"))
        {
          pos += 4;
          return build.null ();
        }
      if (b == '-' || is_digit (b) || b == 'N' || b == 'I')
        return number ();
      fail (scan_error::invalid_value);
      return built ();
    }

  private:
    builder build;
    // Decoded bytes of the text being read when it holds escapes.
    std::string scratch;

    bool skipping () const
    {
      if constexpr (says_skipping<builder>::value)
        return build.skipping ();
      else
        return false;
    }

    // True when the text at the cursor starts with LITERAL (true, false,
    // null, NaN, Inf, Infinity).
    bool starts_with (const char *literal) const
    {
      std::size_t n = std::strlen (literal);
      return source.size () - pos >= n
             && std::memcmp (source.data () + pos, literal, n) == 0;
    }

    // ---- strings --------------------------------------------------------

    // A text value; one without escapes is made straight from the source.
    built string_node ()
    {
      std::size_t run = verbatim_run (pos + 1);
      if (run < source.size () && source[run] == '"')
        {
          built node = build.text (source.data () + pos + 1, run - pos - 1);
          pos = run + 1;
          return node;
        }
      scratch.clear ();
      if (! string_value (scratch))
        return built ();
      return build.text (scratch.data (), scratch.size ());
    }

    // A member name.
    built key_node ()
    {
      const std::size_t run = verbatim_run (pos + 1);
      if (run < source.size () && source[run] == '"')
        {
          const std::string_view name (source.data () + pos + 1,
                                       run - pos - 1);
          pos = run + 1;
          return build.key (name);
        }
      scratch.clear ();
      if (! string_value (scratch))
        return built ();
      return build.key (scratch);
    }

    // ---- numbers --------------------------------------------------------

    built number ()
    {
      const std::size_t start = pos;
      const bool negative = (byte () == '-');
      if (negative)
        pos++;
      if (allow.infnan && ! at_end () && (byte () == 'N' || byte () == 'I'))
        {
          if (! negative && starts_with ("NaN"))
            {
              pos += 3;
              return build.real (lo_ieee_nan_value ());
            }
          std::size_t word = starts_with ("Infinity") ? 8
                             : starts_with ("Inf") ? 3 : 0;
          if (word)
            {
              pos += word;
              double inf = lo_ieee_inf_value ();
              return build.real (negative ? -inf : inf);
            }
        }
      if (at_end () || ! is_digit (byte ()))
        {
          pos = start;
          fail (scan_error::invalid_value);
          return built ();
        }
      if (byte () == '0' && pos + 1 < source.size ()
          && is_digit (source[pos+1]))
        {
          pos = start;
          fail (scan_error::invalid_number);
          return built ();
        }
      const std::size_t digits_start = pos;
      pos = digits_from (pos);
      const std::size_t digits = pos - digits_start;
      bool integer = true;
      std::size_t fraction = 0;
      if (! at_end () && byte () == '.')
        {
          integer = false;
          pos++;
          const std::size_t fraction_start = pos;
          if (! more_digits ())
            return built ();
          fraction = pos - fraction_start;
        }
      if (! at_end () && (byte () == 'e' || byte () == 'E'))
        {
          integer = false;
          pos++;
          if (! at_end () && (byte () == '+' || byte () == '-'))
            pos++;
          if (! more_digits ())
            return built ();
        }
      if (skipping ())
        return build.real (0);
      if (integer && allow.integers)
        return whole_number (start, digits_start, negative);
      if (integer && digits <= 15)
        return build.real (small_integer (digits_start, negative));
      if (digits + fraction <= 15)
        return build.real (read_short_double (source.data () + start,
                                              source.data () + pos));
      double d = to_double (start);
      if (integer && std::fabs (d) >= two53)
        return big_integer (start, negative, d);
      return build.real (d);
    }

    // After "." or an exponent mark: at least one digit must follow.
    bool more_digits ()
    {
      if (at_end () || ! is_digit (byte ()))
        {
          fail (scan_error::invalid_number);
          return false;
        }
      pos = digits_from (pos);
      return true;
    }

    // Up to 15 digits: exact in a double, so no conversion is needed.
    double small_integer (std::size_t from, bool negative) const
    {
      uint64_t v = 0;
      for (std::size_t i = from; i < pos; i++)
        v = v * 10 + (source[i] - '0');
      double d = static_cast<double> (v);
      return negative ? -d : d;
    }

    // With "Integers": the integer literal from START to POS (its digits
    // from FROM) as an int64, as a uint64 above the range of int64, and
    // as a double beyond that; "-0" stays the double -0, the only value
    // of its own that no integer holds.
    built whole_number (std::size_t start, std::size_t from,
                        bool negative)
    {
      if (pos - from <= 18)
        {
          int64_t v = 0;
          for (std::size_t i = from; i < pos; i++)
            v = v * 10 + (source[i] - '0');
          if (v == 0 && negative)
            return build.real (-0.0);
          return build.int64 (negative ? -v : v);
        }
      const char *first = source.data () + start;
      const char *last = source.data () + pos;
      long long v;
      std::from_chars_result r = std::from_chars (first, last, v);
      if (r.ec == std::errc () && r.ptr == last)
        return build.int64 (static_cast<int64_t> (v));
      unsigned long long u;
      r = std::from_chars (first, last, u);
      if (! negative && r.ec == std::errc () && r.ptr == last)
        return build.uint64 (static_cast<uint64_t> (u));
      return build.real (to_double (start));
    }

    // The correctly rounded double of the literal from START to POS; beyond
    // the double range an infinity of its sign, below it zero or a subnormal.
    double to_double (std::size_t start) const
    {
      return read_double (source.data () + start, source.data () + pos);
    }

    // An integer literal of magnitude 2^53 or more: exact when a 64-bit
    // integer holds it and a double would not be enough.
    built big_integer (std::size_t start, bool negative, double d)
    {
      const char *first = source.data () + start;
      const char *last = source.data () + pos;
      if (negative)
        {
          long long v;
          std::from_chars_result r = std::from_chars (first, last, v);
          if (r.ec != std::errc () || v >= -static_cast<long long> (two53_int))
            return build.real (d);
          return build.int64 (static_cast<int64_t> (v));
        }
      unsigned long long v;
      std::from_chars_result r = std::from_chars (first, last, v);
      if (r.ec != std::errc () || v <= two53_int)
        return build.real (d);
      return build.uint64 (static_cast<uint64_t> (v));
    }

    // ---- containers -----------------------------------------------------

    built array (int depth)
    {
      pos++;
      const auto base = build.open ();
      if (! skip_space ())
        return built ();
      if (! at_end () && byte () == ']')
        {
          pos++;
          return build.empty_array ();
        }
      for (;;)
        {
          if (! at_end () && byte () == ']')
            return drop (base, scan_error::trailing_comma);
          built element = value_at (depth + 1);
          if (! message.empty ())
            return drop (base);
          build.push (std::move (element));
          const member_end next
            = after_member (']', scan_error::missing_array_separator);
          if (next == member_end::fault)
            return drop (base);
          if (next == member_end::closed)
            break;
        }
      return build.array (base);
    }

    built object (int depth)
    {
      pos++;
      const auto base = build.open ();
      if (! skip_space ())
        return built ();
      if (! at_end () && byte () == '}')
        {
          pos++;
          return build.empty_object ();
        }
      for (;;)
        {
          if (at_end ())
            return drop (base, scan_error::missing_key);
          if (byte () != '"')
            return drop (base, byte () == '}' ? scan_error::trailing_comma
                                              : scan_error::missing_key);
          built key = key_node ();
          if (! message.empty () || ! skip_space ())
            return drop (base);
          if (at_end () || byte () != ':')
            return drop (base, scan_error::missing_colon);
          pos++;
          if (! skip_space ())
            return drop (base);
          built member = value_at (depth + 1);
          if (! message.empty ())
            return drop (base);
          build.push (std::move (key));
          build.push (std::move (member));
          const member_end next
            = after_member ('}', scan_error::missing_object_separator);
          if (next == member_end::fault)
            return drop (base);
          if (next == member_end::closed)
            break;
        }
      return build.object (base);
    }

    // What follows a member of a container.
    enum class member_end { another, closed, fault };

    // After a member of a container closed by CLOSE: another member after a
    // comma, the container closed here (after a last comma too, if those are
    // allowed), or a fault recorded.
    member_end after_member (char close, scan_error missing)
    {
      if (! skip_space ())
        return member_end::fault;
      if (! at_end () && byte () == ',')
        {
          pos++;
          if (! skip_space ())
            return member_end::fault;
          if (allow.commas && ! at_end () && byte () == close)
            {
              pos++;
              return member_end::closed;
            }
          return member_end::another;
        }
      if (! at_end () && byte () == close)
        {
          pos++;
          return member_end::closed;
        }
      fail (missing);
      return member_end::fault;
    }

    // Abandon a container and release its members.
    built drop (typename builder::mark base)
    {
      build.drop (base);
      return built ();
    }

    // The same after recording WHY.
    built drop (typename builder::mark base, scan_error why)
    {
      fail (why);
      return drop (base);
    }
  };
}

#endif
