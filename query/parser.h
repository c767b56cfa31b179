// The query grammar: query text to its compiled form (query/compiled.h).
// A malformed or ill-typed query is refused with the identifier
// ledgerkit:query, the column of the fault and the query with a caret
// under it.  Recursion follows the query's nesting only, which is bounded.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_QUERY_PARSER_H
#define LEDGERKIT_QUERY_PARSER_H

#include <octave/oct.h>
#include <octave/oct-map.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/tree.h"
#include "core/utf8.h"
#include "query/compiled.h"
#include "query/iregexp.h"

namespace ledger
{
  namespace query
  {
    // The query QUERY_TEXT with a caret under the character at byte POS, each
    // control character shown as a space so that the caret stays under it.
    inline std::string
    caret_text (const std::string& query_text, std::size_t pos,
                std::size_t& column)
    {
      std::string shown;
      std::string under;
      column = 1;
      // The query is walked in whole UTF-8 characters, so the caret and the column count
      // characters, not bytes. For example, in "$.éx" with pos at byte 4 (the x, since é takes two
      // bytes), three spaces go under the text and the column is 4.
      for (std::size_t i = 0; i < query_text.size (); )
        {
          std::size_t n = utf8_char (query_text.data () + i,
                                     query_text.size () - i);
          // A length of 0 is taken as one byte so that the loop always moves on; such a lone byte
          // of 0x80 or above is shown as '?'.
          if (n == 0)
            n = 1;
          const unsigned char c = static_cast<unsigned char> (query_text[i]);
          if (c < 0x20 || c == 0x7F)
            shown += ' ';
          else if (n == 1 && c >= 0x80)
            shown += '?';
          else
            shown.append (query_text, i, n);
          // When pos is at or past the end, as with a fault at the end of the text, the caret
          // lands one place past the last character and the column is the character count plus
          // one.
          if (i < pos)
            {
              under += ' ';
              column++;
            }
          i += n;
        }
      // Both lines get the same four-space indent, so the caret stays under the character it
      // marks.
      return "    " + shown + "\n    " + under + "^";
    }

    // Raises the fault WHAT of the query QUERY_TEXT at byte POS in WHO's name.
    [[noreturn]] inline void
    query_error (const std::string& who, const std::string& what,
                 const std::string& query_text, std::size_t pos)
    {
      std::size_t column;
      const std::string shown = caret_text (query_text, pos, column);
      // error_with_id throws, which is what lets this function be declared noreturn.
      error_with_id ("ledgerkit:query", "%s: %s at column %zu of the query:\n%s",
                     who.c_str (), what.c_str (), column, shown.c_str ());
    }

    // A recursive-descent parser. pos is the only cursor into s. A method moves pos past what it
    // accepts, and puts pos back when a look past blanks finds nothing. out gathers the paths and
    // the expressions, and expressions refer to each other and to paths by index.
    class parser
    {
    public:
      // s and who are kept as references, so both strings must outlive the parser, as they do
      // within parse_query.
      parser (const std::string& query_text, const std::string& who_arg)
        : s (query_text), who (who_arg)
      { }

      compiled parse ()
      {
        out.text = s;
        if (! is_utf8 (s.data (), s.size ()))
          {
            // This loop finds the byte offset of the first malformed sequence, so the caret points
            // at it rather than at the start of the query.
            std::size_t i = 0;
            while (i < s.size ())
              {
                const std::size_t n = utf8_char (s.data () + i, s.size () - i);
                if (n == 0)
                  break;
                i += n;
              }
            fail ("the query is not UTF-8 text", i);
          }
        // An empty query fails here, at column 1.
        if (at_end () || s[pos] != '$')
          fail ("a query starts with '$'");
        pos++;
        // paths[0] is the top-level query; each filter query adds its own path after it.
        out.paths.emplace_back ();
        segments (0, 0);
        // segments puts pos back before any blanks it could not use, so trailing blanks get their
        // own message here.
        if (! at_end ())
          fail (is_blank (s[pos]) ? "blank space after the query"
                                  : "unexpected text in the query");
        // out is moved away and pos is never reset, so parse() works only once per parser.
        return std::move (out);
      }

    private:
      const std::string& s;
      const std::string& who;
      std::size_t pos = 0;
      compiled out;

      [[noreturn]] void fail (const std::string& what)
      {
        query_error (who, what, s, pos);
      }

      [[noreturn]] void fail (const std::string& what, std::size_t at)
      {
        query_error (who, what, s, at);
      }

      bool at_end () const { return pos >= s.size (); }
      char peek (std::size_t ahead = 0) const
      {
        // Past the end this returns '\0', which a NUL byte in the text would also give. That is
        // why callers that test for a character also check at_end().
        return pos + ahead < s.size () ? s[pos + ahead] : '\0';
      }
      static bool is_blank (char c)
      {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
      }
      static bool is_digit (char c) { return c >= '0' && c <= '9'; }
      static bool is_alpha (char c)
      {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      }
      void blanks ()
      {
        while (! at_end () && is_blank (s[pos]))
          pos++;
      }
      bool eat (const char *t)
      {
        const std::size_t n = std::strlen (t);
        if (s.compare (pos, n, t) != 0)
          return false;
        pos += n;
        return true;
      }
      void expect (char c, const char *what)
      {
        if (peek () != c || at_end ())
          fail (what);
        pos++;
      }
      void check_depth (int depth)
      {
        // depth goes up for each filter, each parenthesis and each function call, so this bounds
        // the recursion however the query nests.
        if (depth > max_nesting)
          fail ("the query nests deeper than "
                + std::to_string (max_nesting) + " levels");
      }

      // ---- segments and selectors --------------------------------------

      // The segments of paths[P], nested at DEPTH.
      void segments (int p, int depth)
      {
        for (;;)
          {
            const std::size_t before = pos;
            // If no segment follows, pos goes back to before these blanks. Blanks ahead of "==",
            // ")" or the end are then left for the caller to judge.
            blanks ();
            if (peek () == '.' || peek () == '[')
              segment (p, depth);
            else
              {
                pos = before;
                return;
              }
          }
      }

      using segment_data = ledger::query::segment;

      void segment (int p, int depth)
      {
        segment_data seg;
        // ".." is tried before "." so that a descendant segment is not read as two single dots.
        if (eat (".."))
          {
            seg.descendant = true;
            if (peek () == '[')
              bracketed (seg, depth);
            else
              dotted (seg, "a name, '*' or '[' after '..'");
          }
        else if (eat ("."))
          dotted (seg, "a name or '*' after '.'");
        else
          bracketed (seg, depth);
        path& q = out.paths[p];
        // A single segment that is descendant, has anything but one selector, or whose one
        // selector is neither a name nor an index clears singular for the whole path. So "@.a[0]"
        // stays singular, while "@.a[*]", "@..a" and "@['a','b']" do not.
        if (seg.descendant || seg.selectors.size () != 1
            || (seg.selectors[0].kind != selector_kind::name
                && seg.selectors[0].kind != selector_kind::index))
          q.singular = false;
        q.segments.push_back (std::move (seg));
      }

      // A wildcard or a member name after a dot.
      void dotted (segment_data& seg, const char *what)
      {
        selector sel;
        sel.column = pos;
        if (peek () == '*' && ! at_end ())
          {
            pos++;
            sel.kind = selector_kind::wildcard;
          }
        else
          {
            const std::size_t start = pos;
            while (! at_end ())
              {
                const unsigned char c = static_cast<unsigned char> (s[pos]);
                // A non-ASCII byte is taken as the start of a name character and skipped by its
                // whole UTF-8 length. The text was checked as UTF-8 in parse(), so that length is
                // never 0.
                if (c >= 0x80)
                  pos += utf8_char (s.data () + pos, s.size () - pos);
                else if (is_alpha (c) || c == '_'
                         || (pos > start && is_digit (c)))
                  pos++;
                else
                  break;
              }
            if (pos == start)
              fail (what);
            sel.kind = selector_kind::name;
            // A dotted name is taken byte for byte; only quoted names have escapes.
            sel.name = s.substr (start, pos - start);
          }
        seg.selectors.push_back (std::move (sel));
      }

      void bracketed (segment_data& seg, int depth)
      {
        pos++;   // '['
        for (;;)
          {
            blanks ();
            seg.selectors.push_back (one_selector (depth));
            blanks ();
            if (peek () == ',' && ! at_end ())
              {
                pos++;
                continue;
              }
            // For example, "[1 2]" or a "[" at the end of the query fails here.
            expect (']', "missing ',' or ']' after a selector");
            return;
          }
      }

      selector one_selector (int depth)
      {
        selector sel;
        sel.column = pos;
        const char c = peek ();
        if (at_end ())
          fail ("a selector is missing");
        if (c == '\'' || c == '"')
          {
            sel.kind = selector_kind::name;
            sel.name = string_literal ();
            return sel;
          }
        if (c == '*')
          {
            pos++;
            sel.kind = selector_kind::wildcard;
            return sel;
          }
        if (c == '?')
          {
            pos++;
            blanks ();
            sel.kind = selector_kind::filter;
            sel.filter = logical (depth + 1, true);
            return sel;
          }
        std::int64_t first = 0;
        // Without a leading '-' or digit, this can still be a slice with no start if a ':'
        // follows, as in "[:3]".
        const bool has_first = c == '-' || is_digit (c);
        if (has_first)
          first = integer ();
        const std::size_t after = pos;
        blanks ();
        if (peek () != ':' || at_end ())
          {
            if (! has_first)
              fail ("a selector is missing");
            // pos goes back to just after the integer, leaving the blanks for bracketed() to skip.
            pos = after;
            sel.kind = selector_kind::index;
            sel.index = first;
            return sel;
          }
        pos++;
        sel.kind = selector_kind::slice;
        // For "[1:5:2]" the start is 1, the end 5 and the step 2. For "[::-1]" there is no start
        // and no end, and the step is -1. An omitted step keeps the selector's default.
        sel.has_start = has_first;
        sel.start = first;
        blanks ();
        if (peek () == '-' || is_digit (peek ()))
          {
            sel.has_end = true;
            sel.end = integer ();
            blanks ();
          }
        if (peek () == ':' && ! at_end ())
          {
            pos++;
            blanks ();
            // A second ':' with no step after it, as in "[1:2:]", is accepted, and the step keeps
            // its default.
            if (peek () == '-' || is_digit (peek ()))
              sel.step = integer ();
          }
        return sel;
      }

      // An integer as indices, slices and steps take it: no "-0", no
      // leading zeros, and a double exactly.
      std::int64_t integer ()
      {
        const std::size_t start = pos;
        const bool minus = eat ("-");
        if (! is_digit (peek ()))
          fail ("a digit is missing");
        // A lone "0" passes. "01" fails as a leading zero, while "-0" and "-01" both fail as "-0",
        // all reported at the start of the integer.
        if (peek () == '0' && (minus || is_digit (peek (1))))
          fail (minus ? "\"-0\" is no integer" : "an integer has no leading zeros",
                start);
        std::int64_t v = 0;
        while (is_digit (peek ()))
          {
            // Digits stop being added once v passes max_integer, so the int64 cannot overflow. The
            // digits are still consumed, so the fault is reported at the integer's start.
            if (v <= max_integer)
              v = v * 10 + (s[pos] - '0');
            pos++;
          }
        if (v > max_integer)
          fail ("the integer is out of the range -(2^53-1) to 2^53-1", start);
        return minus ? -v : v;
      }

      // A quoted string; its text, escapes resolved, as UTF-8.
      std::string string_literal ()
      {
        // Either quote may open a string. The other kind of quote needs no escape inside it.
        const char quote = s[pos];
        const std::size_t start = pos++;
        std::string v;
        for (;;)
          {
            if (at_end ())
              fail ("unterminated string", start);
            const unsigned char c = static_cast<unsigned char> (s[pos]);
            if (c == static_cast<unsigned char> (quote))
              {
                pos++;
                return v;
              }
            // Raw bytes below 0x20 are refused. Bytes of 0x80 and above are copied as they stand,
            // since the text is already valid UTF-8.
            if (c < 0x20)
              fail ("a control character in a string must be escaped");
            if (c != '\\')
              {
                v += s[pos++];
                continue;
              }
            const std::size_t esc = pos++;
            if (at_end ())
              fail ("unterminated string", start);
            const char e = s[pos++];
            switch (e)
              {
              case 'b': v += '\b'; break;
              case 'f': v += '\f'; break;
              case 'n': v += '\n'; break;
              case 'r': v += '\r'; break;
              case 't': v += '\t'; break;
              case '/': v += '/'; break;
              case '\\': v += '\\'; break;
              case 'u': unicode_escape (v, esc); break;
              default:
                // Only the string's own quote may be escaped: \' inside a double-quoted string
                // fails.
                if (e == quote)
                  v += e;
                else
                  fail ("invalid escape in a string", esc);
              }
          }
      }

      unsigned hex4 (std::size_t esc)
      {
        unsigned u = 0;
        for (int k = 0; k < 4; k++)
          {
            const char h = peek ();
            unsigned d;
            if (h >= '0' && h <= '9')
              d = h - '0';
            else if (h >= 'a' && h <= 'f')
              d = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
              d = h - 'A' + 10;
            else
              fail ("invalid \\u escape", esc);
            // Four hex digits give at most 0xFFFF. A fifth character is left in the string.
            u = u * 16 + d;
            pos++;
          }
        return u;
      }

      void unicode_escape (std::string& v, std::size_t esc)
      {
        unsigned u = hex4 (esc);
        if (u >= 0xDC00 && u <= 0xDFFF)
          fail ("a low surrogate without a high one", esc);
        if (u >= 0xD800 && u <= 0xDBFF)
          {
            if (! eat ("\\u"))
              fail ("a high surrogate without a low one", esc);
            const unsigned lo = hex4 (esc);
            if (lo < 0xDC00 || lo > 0xDFFF)
              fail ("a high surrogate without a low one", esc);
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          }
        append_utf8 (v, u);
      }

      // ---- filter expressions ------------------------------------------

      int add (expr e)
      {
        out.exprs.push_back (std::move (e));
        // Expressions name their operands by this index into out.exprs. Operands are always added
        // before the node that holds them, so a parent's index is greater than its children's.
        return static_cast<int> (out.exprs.size ()) - 1;
      }

      // A logical expression; with AS_TEST a bare query or function is
      // turned into a test, and a bare literal is refused.
      int logical (int depth, bool as_test)
      {
        // With as_test set, as for a filter selector or a parenthesis, the result must be true or
        // false. Function arguments pass false, so that a bare query stays a value there.
        check_depth (depth);
        const std::size_t start = pos;
        int left = conjunction (depth);
        std::size_t save = pos;
        blanks ();
        if (! eat ("||"))
          {
            pos = save;
            // A bare "@.a" under as_test becomes an existence test, and a bare literal such as
            // "?1" is refused.
            return as_test ? test_of (left, start) : left;
          }
        expr e;
        e.kind = expr_kind::logical_or;
        e.column = start;
        // Once a "||" is found, every operand must be logical: "?@.a || @.b" gives an or of two
        // existence tests.
        e.args.push_back (test_of (left, start));
        for (;;)
          {
            blanks ();
            const std::size_t at = pos;
            e.args.push_back (test_of (conjunction (depth), at));
            save = pos;
            blanks ();
            if (! eat ("||"))
              {
                pos = save;
                break;
              }
          }
        return add (std::move (e));
      }

      // "&&" is gathered below "||", so it binds tighter: "a || b && c" is read as a || (b && c).
      int conjunction (int depth)
      {
        const std::size_t start = pos;
        int left = basic (depth);
        std::size_t save = pos;
        blanks ();
        if (! eat ("&&"))
          {
            pos = save;
            return left;
          }
        expr e;
        e.kind = expr_kind::logical_and;
        e.column = start;
        e.args.push_back (test_of (left, start));
        for (;;)
          {
            blanks ();
            const std::size_t at = pos;
            e.args.push_back (test_of (basic (depth), at));
            save = pos;
            blanks ();
            if (! eat ("&&"))
              {
                pos = save;
                break;
              }
          }
        return add (std::move (e));
      }

      // The expression I, where a logical one must stand.
      int test_of (int i, std::size_t at)
      {
        const expr& e = out.exprs[i];
        // A lone literal, or a call to length, count or value, is refused. A query is wrapped in a
        // test node. Comparisons, logical nodes, and match or search calls are returned unchanged.
        if (e.kind == expr_kind::literal)
          fail ("a literal cannot stand alone here: compare it", at);
        if (e.kind == expr_kind::call && result_of (e) == value_type::value)
          fail ("the function " + function_name (e.fn)
                + "() gives a value, not true or false: compare it", at);
        if (e.kind != expr_kind::query)
          return i;
        expr t;
        t.kind = expr_kind::test;
        t.column = e.column;
        t.args.push_back (i);
        return add (std::move (t));
      }

      int basic (int depth)
      {
        const std::size_t start = pos;
        // A '!' followed by '=' is left alone, so that "!=" can still be read as an operator.
        if (peek () == '!' && peek (1) != '=')
          {
            pos++;
            blanks ();
            int operand;
            if (peek () == '(')
              operand = parenthesised (depth + 1);
            else
              {
                const std::size_t at = pos;
                operand = comparable (depth);
                // "!1" is refused, "!@.a" becomes not(test(@.a)), and "!match(...)" is kept as it
                // stands.
                if (out.exprs[operand].kind == expr_kind::literal)
                  fail ("'!' applies to a query, a function or '('", at);
                operand = test_of (operand, at);
              }
            expr e;
            e.kind = expr_kind::logical_not;
            e.column = start;
            e.args.push_back (operand);
            return add (std::move (e));
          }
        // A parenthesised group is returned as it stands, with no comparison read after it.
        if (peek () == '(')
          return parenthesised (depth + 1);
        const int left = comparable (depth);
        const std::size_t save = pos;
        blanks ();
        const std::size_t op_at = pos;
        compare_op op;
        // The two-character operators are tried before '<' and '>', so "<=" is not read as '<'
        // followed by '='.
        if (eat ("=="))
          op = compare_op::eq;
        else if (eat ("!="))
          op = compare_op::ne;
        else if (eat ("<="))
          op = compare_op::le;
        else if (eat (">="))
          op = compare_op::ge;
        else if (eat ("<"))
          op = compare_op::lt;
        else if (eat (">"))
          op = compare_op::gt;
        else
          {
            if (peek () == '=')
              fail ("'=' is no comparison: use '=='");
            // With no operator, pos goes back before the blanks and the operand is returned
            // unchecked, so a non-singular query can still stand as an existence test.
            pos = save;
            return left;
          }
        // Both sides must be a singular query, a literal, or a call that gives a value. "@.a[*] ==
        // 1" fails at the start of its left side.
        check_comparable (left, start);
        blanks ();
        const std::size_t right_at = pos;
        const int right = comparable (depth);
        check_comparable (right, right_at);
        expr e;
        e.kind = expr_kind::comparison;
        e.op = op;
        // A comparison's column is its operator's, unlike other nodes, which take their first
        // character's.
        e.column = op_at;
        e.args = { left, right };
        return add (std::move (e));
      }

      int parenthesised (int depth)
      {
        check_depth (depth);
        pos++;   // '('
        blanks ();
        const int inner = logical (depth, true);
        blanks ();
        expect (')', "missing ')'");
        return inner;
      }

      void check_comparable (int i, std::size_t at)
      {
        const expr& e = out.exprs[i];
        if (e.kind == expr_kind::query && ! out.paths[e.path].singular)
          fail ("only a query of one node at most (names and indices only) "
                "can be compared", at);
        if (e.kind == expr_kind::call && result_of (e) != value_type::value)
          fail ("the function " + function_name (e.fn)
                + "() gives true or false, which cannot be compared", at);
      }

      // A literal, a query or a function call.
      int comparable (int depth)
      {
        expr e;
        e.column = pos;
        const char c = peek ();
        if (at_end ())
          fail ("an expression is missing");
        if (c == '\'' || c == '"')
          {
            e.kind = expr_kind::literal;
            e.value = octave_value (string_literal (), '\'');
            return add (std::move (e));
          }
        if (c == '-' || is_digit (c))
          {
            e.kind = expr_kind::literal;
            e.value = number ();
            return add (std::move (e));
          }
        if (c == '$' || c == '@')
          {
            pos++;
            e.kind = expr_kind::query;
            // The path's index is reserved before its segments are read, and filters nested inside
            // it add their own paths after it.
            e.path = static_cast<int> (out.paths.size ());
            out.paths.emplace_back ();
            out.paths.back ().from_current = c == '@';
            out.paths.back ().column = e.column;
            segments (e.path, depth);
            return add (std::move (e));
          }
        const std::size_t start = pos;
        // Function names are read as lowercase letters, '_' and, after the first character,
        // digits. The word may be empty.
        while ((peek () >= 'a' && peek () <= 'z') || peek () == '_'
               || (pos > start && is_digit (peek ())))
          pos++;
        const std::string word = s.substr (start, pos - start);
        // Any word followed by '(' is taken as a call; call() then refuses names it does not know.
        if (peek () == '(')
          return call (word, start, depth);
        e.kind = expr_kind::literal;
        if (word == "true" || word == "false")
          e.value = octave_value (word == "true");
        else if (word == "null")
          e.value = null_value ();
        else
          fail ("expected a query, a literal or a function", start);
        return add (std::move (e));
      }

      octave_value number ()
      {
        const std::size_t start = pos;
        bool minus = false;
        if (peek () == '-')
          {
            minus = true;
            pos++;
          }
        if (! is_digit (peek ()))
          fail ("a digit is missing");
        // Unlike integer(), this accepts "-0" and "-0.5"; only a zero followed by another digit,
        // such as "01", is refused.
        if (peek () == '0' && is_digit (peek (1)))
          fail ("a number has no leading zeros", start);
        while (is_digit (peek ()))
          pos++;
        bool whole = true;
        if (peek () == '.')
          {
            whole = false;
            pos++;
            if (! is_digit (peek ()))
              fail ("a digit is missing after '.'");
            while (is_digit (peek ()))
              pos++;
          }
        if (peek () == 'e' || peek () == 'E')
          {
            whole = false;
            pos++;
            if (peek () == '+' || peek () == '-')
              pos++;
            if (! is_digit (peek ()))
              fail ("a digit is missing in the exponent");
            while (is_digit (peek ()))
              pos++;
          }
        const std::string t = s.substr (start, pos - start);
        const double d = std::strtod (t.c_str (), nullptr);
        // strtod overflows to infinity on a value such as "1e400", which is refused here.
        if (! std::isfinite (d))
          fail ("the number is out of range", start);
        // A whole number of at least 2^53, with no fraction or exponent and at most 20 digits not
        // counting the '-', is tried as int64 or uint64. "9007199254740993" then stays exact as a
        // uint64, where a double would round it to 2^53.
        if (whole && std::abs (d) >= two53 && t.size () - minus <= 20)
          {
            // Integers beyond 2^53 stay exact where 64 bits hold them.
            errno = 0;
            // errno was cleared before, because strtoll and strtoull set it only on failure. Any
            // ERANGE makes the number fall back to the double.
            if (minus)
              {
                const long long v = std::strtoll (t.c_str (), nullptr, 10);
                if (errno == 0)
                  return octave_value (octave_int64 (v));
              }
            else
              {
                const unsigned long long v
                  = std::strtoull (t.c_str (), nullptr, 10);
                if (errno == 0)
                  return octave_value (octave_uint64 (v));
              }
          }
        return octave_value (d);
      }

      static std::string function_name (function_id f)
      {
        // This order must follow the order of function_id, because the name is found by the enum's
        // value.
        static const char *const names[] = { "length", "count", "match",
                                             "search", "value" };
        return names[static_cast<int> (f)];
      }

      static value_type result_of (const expr& e)
      {
        return e.fn == function_id::match || e.fn == function_id::search
               ? value_type::logical : value_type::value;
      }

      int call (const std::string& name, std::size_t start, int depth)
      {
        // The call itself counts as one level deeper than the expression it stands in.
        check_depth (depth + 1);
        expr e;
        e.kind = expr_kind::call;
        e.column = start;
        std::vector<value_type> params;
        if (name == "length")
          {
            e.fn = function_id::length;
            params = { value_type::value };
          }
        else if (name == "count")
          {
            e.fn = function_id::count;
            params = { value_type::nodes };
          }
        else if (name == "match" || name == "search")
          {
            e.fn = name == "match" ? function_id::match : function_id::search;
            params = { value_type::value, value_type::value };
          }
        else if (name == "value")
          {
            e.fn = function_id::value;
            params = { value_type::nodes };
          }
        else
          fail ("unknown function '" + name + "'", start);
        pos++;   // '('
        blanks ();
        // At the end of the text the loop goes on, so an unclosed call fails in expect() or in the
        // argument's parse, never by looping.
        while (peek () != ')' || at_end ())
          {
            if (! e.args.empty ())
              {
                expect (',', "missing ',' or ')' in the function's arguments");
                blanks ();
              }
            const std::size_t at = pos;
            // Arguments are parsed with as_test false, so "length(@.a)" keeps the query as a
            // value. A comparison parses here too, but check_argument refuses it.
            const int a = logical (depth + 1, false);
            // Too many arguments are caught before params is indexed, so the lookup below stays in
            // range.
            if (e.args.size () >= params.size ())
              fail ("too many arguments for " + name + "()", at);
            check_argument (a, params[e.args.size ()], name, at);
            e.args.push_back (a);
            blanks ();
          }
        // For example, "match(@.a)" fails here with "match() takes 2 arguments".
        if (e.args.size () < params.size ())
          fail (name + "() takes " + std::to_string (params.size ())
                + (params.size () == 1 ? " argument" : " arguments"));
        pos++;   // ')'
        // Only a string literal pattern is translated now, and match() is anchored at both ends. A
        // pattern that is no I-Regexp raises nothing here: has_regex stays false and regex is left
        // empty.
        if ((e.fn == function_id::match || e.fn == function_id::search)
            && out.exprs[e.args[1]].kind == expr_kind::literal
            && out.exprs[e.args[1]].value.is_string ())
          {
            // A pattern given as it is translated once, not per node.
            const std::string pattern
              = out.exprs[e.args[1]].value.string_value ();
            e.has_regex = translate_iregexp (pattern, e.regex,
                                             e.fn == function_id::match);
            if (! e.has_regex)
              e.regex.clear ();
          }
        return add (std::move (e));
      }

      void check_argument (int a, value_type want, const std::string& name,
                           std::size_t at)
      {
        const expr& e = out.exprs[a];
        const std::string whose = "the argument of " + name + "() ";
        if (want == value_type::value)
          {
            // Value parameters take a singular query, a literal, or a call that gives a value.
            // Nodes parameters (count, value) take any query, singular or not, so "count(@.*)"
            // passes while "length(@.*)" fails.
            if (e.kind == expr_kind::query)
              {
                if (! out.paths[e.path].singular)
                  fail (whose + "must be a value: a query of one node at "
                        "most (names and indices only)", at);
              }
            else if (e.kind == expr_kind::call)
              {
                if (result_of (e) != value_type::value)
                  fail (whose + "must be a value, not true or false", at);
              }
            else if (e.kind != expr_kind::literal)
              fail (whose + "must be a value, not true or false", at);
          }
        else if (e.kind != expr_kind::query)
          fail (whose + "must be a query", at);
      }
    };

    // The compiled form of the query QUERY_TEXT, faults raised in WHO's name.
    inline compiled
    parse_query (const std::string& query_text, const std::string& who)
    {
      // The parser lives only for this call, so its references to query_text and who stay valid
      // throughout.
      parser p (query_text, who);
      return p.parse ();
    }
  }
}

#endif
