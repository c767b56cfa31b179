// The "Keep" edit: the old text with the smallest edits that make it read
// back as a new tree.  Unchanged values are copied as their bytes; members
// and elements are matched (by key, and for arrays by their common start
// and end) and edited in place; new text is the writer's, laid out as the
// text around it is.  The walk is a stack of steps on the heap.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_TEXT_EDIT_H
#define LEDGERKIT_WRITER_TEXT_EDIT_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/number_text.h"
#include "core/options.h"
#include "core/tree.h"
#include "writer/kept_compare.h"
#include "writer/kept_equal.h"
#include "writer/kept_text.h"
#include "writer/literals.h"
#include "writer/output.h"
#include "writer/tree_walk.h"

namespace ledger
{
  class text_edit
  {
  public:
    // Edits the text that KEPT indexes into the text of a checked tree;
    // what is known of its values' sameness is KNOWN, from the comparing
    // read of the text with the tree; new text is written with the
    // writing settings S, faults raised in WHO's name.
    text_edit (kept_text& kept, const settings& s, const char *who_arg,
               const kept_verdicts& known_arg)
      : k (kept), known (known_arg), options (s), who (who_arg)
    {
      options.sort_keys = false;
      options.canonical = false;
      options.lines = false;
      const std::size_t lf = k.text.find ('\n');
      if (lf != std::string_view::npos && lf > 0 && k.text[lf - 1] == '\r')
        eol = "\r\n";
      find_unit ();
    }

    void run (const octave_value& new_root, byte_string& out)
    {
      const kept_node& root = k.nodes[0];
      out.append (k.text.data (), root.begin);
      steps.clear ();
      steps.reserve (64);
      steps.push_back (edit_step (0, &new_root, options.pretty));
      unsigned ticks = 0;
      while (! steps.empty ())
        {
          if (++ticks % 4096 == 0)
            OCTAVE_QUIT;
          const step s = steps.back ();
          steps.pop_back ();
          if (s.what == copy)
            out.append (k.text.data () + s.a, s.b - s.a);
          else if (s.what == literal)
            out += texts[s.a];
          else
            edit (s, out);
        }
      out.append (k.text.data () + root.end, k.text.size () - root.end);
    }

  private:
    enum step_kind { copy, literal, edit_value };

    // A step: bytes [a, b) of the old text, texts[a], or the edit of the
    // value of node A into NEW_V.
    struct step
    {
      step_kind what;
      std::size_t a;
      std::size_t b;
      const octave_value *new_v;
      bool multiline;
    };

    // How a container's members are laid out: one per line or on one
    // line, the blanks before a first and a later key, the text between a
    // key and its value, the indentation of its members' lines.
    struct layout
    {
      bool multiline = false;
      std::string first_ws;
      std::string item_ws;
      std::string colon = ":";
      // The members' indentation: that of the line at INDENT_AT, and one
      // unit more when DEEPER; made only for new text.
      std::size_t indent_at = 0;
      bool deeper = false;
    };

    std::string indent_of (const layout& l) const
    {
      return std::string (k.line_indent (l.indent_at))
             + (l.deeper ? unit : "");
    }

    kept_text& k;
    const kept_verdicts& known;
    settings options;
    const char *who;
    std::vector<step> steps;
    std::vector<std::string> texts;
    std::string unit;       // the text's indentation unit
    std::string eol = "\n";  // its line end
    bool numbers_seen = false;
    object_rule rule;

    static step copy_step (std::size_t a, std::size_t b)
    {
      return step { copy, a, b, nullptr, false };
    }

    static step edit_step (std::size_t node, const octave_value *n,
                           bool multi)
    {
      return step { edit_value, node, 0, n, multi };
    }

    step text_step (std::string&& t)
    {
      texts.push_back (std::move (t));
      return step { literal, texts.size () - 1, 0, nullptr, false };
    }

    // Whether the value of node N is the tree's B: known when the
    // comparing read paired them, else compared now.
    bool same (std::size_t n, const octave_value& b) const
    {
      if (known.paired[n] == &b)
        return known.same[n];
      const kept_node& v = k.nodes[n];
      return text_is (span (v.begin, v.end), b, false);
    }

    // The same where it is known or the value short: a long one not
    // known is gone through rather than compared whole.
    bool same_if_cheap (std::size_t n, const octave_value& b) const
    {
      if (known.paired[n] == &b)
        return known.same[n];
      const kept_node& v = k.nodes[n];
      return v.end - v.begin <= 4096 && same (n, b);
    }

    // The key of old member M, decoded.
    std::string old_key (const kept_member& m) const
    {
      const std::string_view t = span (m.key_begin, m.key_end);
      if (t.find ('\\') == std::string_view::npos)
        return std::string (t.substr (1, t.size () - 2));
      json_parser p (t, kept_reading ());
      auto root = p.parse ();
      const charNDArray c = chars_of (p.result (root));
      return std::string (c.data (), c.numel ());
    }

    // Whether the key of the tree K is the key of old member M: their
    // bytes compared in place when K is text and M's has no escape.
    bool same_key (const octave_value& key, const kept_member& m) const
    {
      const std::string_view t = span (m.key_begin, m.key_end);
      const charNDArray *c = chars_in_place (key);
      if (c && is_text_row (key) && t.find ('\\') == std::string_view::npos)
        return static_cast<std::size_t> (c->numel ()) + 2 == t.size ()
               && (t.size () == 2
                   || std::memcmp (c->data (), t.data () + 1,
                                   t.size () - 2) == 0);
      std::string text;
      double imag;
      key_text (key, text, imag);
      return text == old_key (m);
    }

    std::string_view span (std::size_t a, std::size_t b) const
    {
      return k.text.substr (a, b - a);
    }

    // The indentation unit: the step from a container's line to its first
    // member's in the first container laid out one member per line.
    void find_unit ()
    {
      for (std::size_t i = 0; i < k.nodes.size (); i++)
        {
          if (! k.nodes[i].kind)
            continue;
          // A container not indexed yet that holds no line end lays out
          // nothing on lines of its own, nor does what it holds: passed
          // over whole rather than indexed (a compact text would be
          // indexed entirely to find no unit).
          const kept_node& u = k.nodes[i];
          if (u.first == no_place && known.sizes[i] > 0
              && ! std::memchr (k.text.data () + u.begin, '\n',
                                u.end - u.begin))
            {
              i += known.sizes[i] - 1;
              continue;
            }
          const kept_node& n = k.node (i);
          if (n.count == 0)
            continue;
          const kept_member& m = k.members[n.first];
          if (span (m.lead, m.key_begin).find ('\n') == std::string_view::npos)
            continue;
          const std::string_view outer = k.line_indent (n.begin);
          const std::string_view inner = k.line_indent (m.key_begin);
          if (inner.size () > outer.size ()
              && inner.substr (0, outer.size ()) == outer)
            {
              unit = std::string (inner.substr (outer.size ()));
              return;
            }
        }
      unit = options.indent == indent_tab ? "\t"
             : std::string (options.indent, ' ');
    }

    // Whole numbers in new text as the text writes its own, 8080 or
    // 8080.0, where it shows one way only.
    void find_whole_numbers ()
    {
      numbers_seen = true;
      bool plain = false;
      bool point = false;
      k.number_forms (plain, point);
      if (plain != point)
        options.plain_whole = plain;
    }

    layout layout_of (const kept_node& n) const
    {
      layout l;
      if (n.count == 0)
        {
          l.multiline = span (n.begin, n.end).find ('\n')
                        != std::string_view::npos;
          l.indent_at = n.begin;
          l.deeper = true;
          l.first_ws = l.multiline ? "\n" + indent_of (l) : "";
          l.item_ws = l.first_ws;
          l.colon = options.pretty ? ": " : ":";
          return l;
        }
      const kept_member& m0 = k.members[n.first];
      l.first_ws = std::string (span (k.blanks_before (m0.key_begin, m0.lead),
                                      m0.key_begin));
      l.multiline = l.first_ws.find ('\n') != std::string::npos;
      if (n.count > 1)
        {
          const kept_member& m1 = k.members[n.first + 1];
          l.item_ws = std::string (span (k.blanks_before (m1.key_begin,
                                                          m1.lead),
                                         m1.key_begin));
          l.multiline = l.multiline
                        || l.item_ws.find ('\n') != std::string::npos;
        }
      else
        l.item_ws = l.first_ws;
      if (n.kind == '{')
        {
          const std::string_view c = span (m0.key_end,
                                           k.nodes[m0.node].begin);
          if (c.find ('/') == std::string_view::npos)
            l.colon = std::string (c);
        }
      if (! l.multiline && n.count == 1)
        l.item_ws = l.colon.size () > 1 ? " " : "";
      l.indent_at = l.multiline ? m0.key_begin : n.begin;
      l.deeper = ! l.multiline;
      return l;
    }

    // The text of V as the writer gives it: indented by the unit with
    // INDENT before every further line when MULTILINE, else on one line
    // with a blank after ':' and ',' where SPACED says so.
    std::string new_text (const octave_value& v, bool multiline,
                          const std::string& indent, bool spaced)
    {
      // Text, true, false and null are written alike either way.
      if (! numbers_seen
          && ! (v.is_string () || v.islogical () || is_null_node (v)))
        find_whole_numbers ();
      settings s = options;
      s.pretty = multiline;
      if (multiline)
        s.indent = unit == "\t" ? indent_tab
                   : static_cast<int> (std::min<std::size_t> (unit.size (), 8));
      json_writer w (s, who, false);
      w.document (v, 0);
      const std::string_view t (w.output.data (), w.output.size ());
      std::string r;
      r.reserve (t.size () + 16);
      bool in_string = false;
      for (std::size_t i = 0; i < t.size (); i++)
        {
          const char c = t[i];
          r += c;
          if (in_string)
            {
              if (c == '\\')
                r += t[++i];
              else if (c == '"')
                in_string = false;
            }
          else if (c == '"')
            in_string = true;
          else if (c == '\n')
            {
              if (eol.size () > 1)
                r.insert (r.size () - 1, 1, '\r');
              r += indent;
            }
          else if (spaced && ! multiline && (c == ':' || c == ','))
            r += ' ';
        }
      return r;
    }

    // A changed number in the form of the text it replaces, where its
    // value allows: digits alone for digits alone, an exponent for an
    // exponent.  Empty when the writer's form is to be used.
    static std::string number_like (std::string_view old_t,
                                    const octave_value& v)
    {
      if (old_t.empty () || ! is_number_leaf (v) || v.is_single_type ()
          || old_t.find_first_of ("NI") != std::string_view::npos)
        return "";
      const kept_number e = kept_number_of (v);
      const bool has_exp = old_t.find_first_of ("eE") != std::string_view::npos;
      if (! has_exp && old_t.find ('.') == std::string_view::npos)
        {
          if (! e.whole || (! v.isinteger () && e.magnitude > two53_int)
              || (e.d == 0 && std::signbit (e.d)))
            return "";
          return (e.negative ? "-" : "") + std::to_string (e.magnitude);
        }
      if (! has_exp || v.isinteger () || ! std::isfinite (e.d) || e.d == 0)
        return "";
      // The shortest digits, laid out as d.ddde<E>.
      const std::string t = number_text::double_string (std::fabs (e.d),
                                                        false);
      std::string digits;
      int point = -1;
      int exp10 = 0;
      std::size_t i = 0;
      for (; i < t.size () && t[i] != 'e'; i++)
        if (t[i] == '.')
          point = static_cast<int> (digits.size ());
        else
          digits += t[i];
      if (i < t.size ())
        exp10 = std::stoi (t.substr (i + 1));
      if (point < 0)
        point = static_cast<int> (digits.size ());
      const std::size_t lead = digits.find_first_not_of ('0');
      exp10 += point - 1 - static_cast<int> (lead);
      digits = digits.substr (lead);
      while (digits.size () > 1 && digits.back () == '0')
        digits.pop_back ();
      const std::size_t at = old_t.find_first_of ("eE");
      std::string r = e.d < 0 ? "-" : "";
      r += digits[0];
      if (digits.size () > 1)
        r += "." + digits.substr (1);
      r += old_t[at];
      if (exp10 >= 0 && at + 1 < old_t.size () && old_t[at + 1] == '+')
        r += '+';
      r += std::to_string (exp10);
      return r;
    }

    void edit (const step& s, byte_string& out)
    {
      const kept_node& n = k.node (s.a);
      const octave_value& b = *s.new_v;
      // A container of the same kind is gone through member by member:
      // each member is compared once, where it is copied or descended into.
      const Cell *kb, *vb;
      octave_value bad;
      if (n.kind == '{' && n.count > 0 && b.isstruct () && ! is_null_node (b)
          && rule.cells (b, kb, vb, bad) == tree_fault::none)
        return object_plan (n, b);
      if (n.kind == '[' && n.count > 0 && is_cell (b) && b.numel () > 0)
        return array_plan (n, b);
      if (same (s.a, b))
        {
          out.append (k.text.data () + n.begin, n.end - n.begin);
          return;
        }
      std::string t = n.kind ? "" : number_like (span (n.begin, n.end), b);
      if (t.empty ())
        {
          const bool multi = n.count > 0 ? layout_of (n).multiline
                             : s.multiline;
          t = new_text (b, multi, std::string (k.line_indent (n.begin)),
                        spaced_near (n));
        }
      out += t;
    }

    // Whether the text around node N puts a blank after ':' and ','.
    bool spaced_near (const kept_node& n) const
    {
      const std::string_view t = span (n.begin, n.end);
      if (t.find (": ") != std::string_view::npos
          || t.find (", ") != std::string_view::npos)
        return true;
      const std::size_t e = std::min (n.end + 2, k.text.size ());
      const std::size_t b = n.begin > 2 ? n.begin - 2 : 0;
      return span (b, n.begin).find (' ') != std::string_view::npos
             || span (n.end, e).find (", ") != std::string_view::npos
             || options.pretty;
    }

    // Whether the comments [A, E) end in a line comment, which needs a
    // line end after it.
    bool ends_in_line_comment (std::size_t a, std::size_t e) const
    {
      const std::string_view t = span (a, e);
      const std::size_t line = t.rfind ('\n');
      return t.find ("//", line == std::string_view::npos ? 0 : line)
             != std::string_view::npos;
    }

    // Whether T starts with blanks that hold a line end.
    static bool on_new_line (std::string_view t)
    {
      for (char c : t)
        if (c == '\n')
          return true;
        else if (c != ' ' && c != '\t' && c != '\r')
          return false;
      return false;
    }

    // The pieces of one container in the new order, pushed as steps.
    // MATCH[j]: the old member of new member j, or no_place.
    void push_plan (const kept_node& n, const std::vector<std::size_t>& match,
                    const Cell& new_values, const Cell *new_keys,
                    std::size_t same_before = 0, std::size_t same_after = 0)
    {
      const layout l = layout_of (n);
      const std::size_t count = n.count;
      const std::size_t total = match.size ();
      const kept_member& last = k.members[n.first + count - 1];
      const bool trailing = last.comma != no_place;
      std::vector<bool> used (count, false);
      for (std::size_t i : match)
        if (i != no_place)
          used[i] = true;
      std::vector<step> plan;
      // Room for the most steps a member takes: eight, two for one
      // removed.
      plan.reserve (8 * total + 2 * count + 4);
      plan.push_back (copy_step (n.begin, n.begin + 1));
      std::size_t flushed = 0;
      // After a line comment kept from a removed member, what follows
      // starts on a line of its own.
      bool open_line = false;
      auto next = [&] (std::string_view t, bool closing = false)
      {
        if (open_line && ! on_new_line (t))
          plan.push_back (text_step (eol + (closing
                                            ? std::string (k.line_indent (n.begin))
                                            : indent_of (l))));
        open_line = false;
      };
      auto flush = [&] (std::size_t upto)
      {
        for (; flushed < upto; flushed++)
          if (! used[flushed])
            {
              // A removed member leaves the comments above it.
              const kept_member& m = k.members[n.first + flushed];
              const std::size_t e = k.blanks_before (m.key_begin, m.lead);
              if (e > m.lead)
                {
                  next (span (m.lead, e));
                  plan.push_back (copy_step (m.lead, e));
                  open_line = ends_in_line_comment (m.lead, e);
                }
            }
      };
      const bool spaced = l.colon.size () > 1 || l.item_ws == " ";
      for (std::size_t j = 0; j < total; j++)
        {
          const bool comma = j + 1 < total || trailing;
          const std::size_t i = match[j];
          if (i == no_place)
            {
              std::string t = j == 0 ? l.first_ws : l.item_ws;
              if (new_keys)
                {
                  std::string key;
                  double imag;
                  key_text (new_keys->xelem (j), key, imag);
                  byte_string lit;
                  append_string (lit, key.data (), key.size ());
                  t.append (lit.data (), lit.size ());
                  t += l.colon;
                }
              t += new_text (new_values.xelem (j), l.multiline, indent_of (l),
                             spaced);
              if (comma)
                t += ',';
              next (t);
              plan.push_back (text_step (std::move (t)));
              continue;
            }
          flush (i);
          const kept_member& m = k.members[n.first + i];
          const kept_node& v = k.nodes[m.node];
          if ((j == 0) != (i == 0))
            {
              const std::size_t e = k.blanks_before (m.key_begin, m.lead);
              const std::string& ws = j == 0 ? l.first_ws : l.item_ws;
              next (span (m.lead, e) .empty () ? std::string_view (ws)
                    : span (m.lead, e));
              plan.push_back (copy_step (m.lead, e));
              // The blanks of the new place, or the line end that closes
              // a line comment of its own.
              if (ends_in_line_comment (m.lead, e) && ! on_new_line (ws))
                plan.push_back (copy_step (e, m.key_begin));
              else
                plan.push_back (text_step (std::string (ws)));
              plan.push_back (copy_step (m.key_begin, v.begin));
            }
          else
            {
              next (span (m.lead, v.begin));
              plan.push_back (copy_step (m.lead, v.begin));
            }
          // Elements of an array's common start and end are known equal;
          // a value is compared whole where that is known or cheap, else
          // gone through member by member.
          if (j < same_before || j + same_after >= total
              || same_if_cheap (m.node, new_values.xelem (j)))
            plan.push_back (copy_step (v.begin, v.end));
          else
            plan.push_back (edit_step (m.node, &new_values.xelem (j),
                                       l.multiline));
          if (m.comma != no_place)
            {
              plan.push_back (copy_step (v.end, m.comma));
              if (comma)
                plan.push_back (copy_step (m.comma, m.comma + 1));
              plan.push_back (copy_step (m.comma + 1, m.piece_end));
            }
          else
            {
              if (comma)
                plan.push_back (text_step (","));
              plan.push_back (copy_step (v.end, m.piece_end));
            }
          // A comment on the member's line ends it for what follows.
          open_line = ends_in_line_comment (v.end, m.piece_end);
        }
      flush (count);
      next (span (last.piece_end, n.end), true);
      plan.push_back (copy_step (last.piece_end, n.end));
      steps.insert (steps.end (), plan.rbegin (), plan.rend ());
    }

    void object_plan (const kept_node& n, const octave_value& b)
    {
      const Cell *kb, *vb;
      octave_value bad;
      rule.cells (b, kb, vb, bad);
      const Cell& keys = *kb;
      const Cell& values = *vb;
      const std::size_t count = n.count;
      const std::size_t total = keys.numel ();
      std::vector<std::size_t> match (total, no_place);
      // The same keys in the same order, the common case: each member is
      // its own, found without decoding a key.
      bool same_keys = count == total;
      for (std::size_t i = 0; same_keys && i < count; i++)
        {
          same_keys = same_key (keys.xelem (i), k.members[n.first + i]);
          match[i] = i;
        }
      if (same_keys)
        return push_plan (n, match, values, &keys);
      std::vector<std::string> new_keys (total);
      double imag;
      for (std::size_t j = 0; j < total; j++)
        key_text (keys.xelem (j), new_keys[j], imag);
      std::vector<std::string> old_keys (count);
      for (std::size_t i = 0; i < count; i++)
        old_keys[i] = old_key (k.members[n.first + i]);
      // Each new member takes the old member of its key, the Nth of that
      // key for the Nth.
      std::fill (match.begin (), match.end (), no_place);
      std::unordered_map<std::string, std::vector<std::size_t>> old_at;
      for (std::size_t i = count; i-- > 0;)
        old_at[old_keys[i]].push_back (i);
      for (std::size_t j = 0; j < total; j++)
        {
          auto f = old_at.find (new_keys[j]);
          if (f != old_at.end () && ! f->second.empty ())
            {
              match[j] = f->second.back ();
              f->second.pop_back ();
            }
        }
      push_plan (n, match, values, &keys);
    }

    void array_plan (const kept_node& n, const octave_value& b)
    {
      const Cell& y = cell_of (b);
      const std::size_t count = n.count;
      const std::size_t total = y.numel ();
      auto old_at = [&] (std::size_t i) { return k.members[n.first + i].node; };
      // The common start and end stay; what lies between is edited
      // element by element, the rest added or removed.
      std::size_t pre = 0;
      while (pre < count && pre < total && same (old_at (pre), y.xelem (pre)))
        pre++;
      std::size_t post = 0;
      while (post < count - pre && post < total - pre
             && same (old_at (count - 1 - post), y.xelem (total - 1 - post)))
        post++;
      const std::size_t paired = std::min (count - pre - post,
                                           total - pre - post);
      std::vector<std::size_t> match (total, no_place);
      for (std::size_t j = 0; j < pre + paired; j++)
        match[j] = j;
      for (std::size_t j = 0; j < post; j++)
        match[total - 1 - j] = count - 1 - j;
      push_plan (n, match, y, nullptr, pre, post);
    }
  };
}

#endif
