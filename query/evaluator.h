// The evaluation of a compiled query (query/compiled.h) over a tree: the
// nodes it selects, in order, each with its place (a JSON Pointer and a
// normalized path).  Nodes are walked from stacks on the heap, so no depth
// of the document reaches the call stack; filter expressions recurse only
// as deep as the query nests, which the parser bounds.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_QUERY_EVALUATOR_H
#define LEDGERKIT_QUERY_EVALUATOR_H

#include <octave/oct.h>
#include <octave/lo-regexp.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json_compare.h"
#include "core/number_text.h"
#include "core/tree.h"
#include "core/tree_checker.h"
#include "core/utf8.h"
#include "query/compiled.h"
#include "query/iregexp.h"
#include "query/parser.h"

namespace ledger
{
  namespace query
  {
    // Where a node stands: the node it is in, and its position there (an
    // element's index, or a member's row in the object's keys).  A chain
    // of these ends at the root (parent -1).
    struct location
    {
      int parent;
      const Cell *keys;          // the object's keys, or null in an array
      octave_idx_type index;     // from 0
    };

    // A selected node: its value and its location (-1: the root).
    struct node
    {
      octave_value value;
      int loc;
    };

    // A node as the user gets it.
    struct selected
    {
      octave_value value;
      std::string pointer;       // JSON Pointer, as ledgerget reads it
      std::string path;          // normalized path: $['a'][0]
    };

    class evaluator
    {
    public:
      // Q is evaluated over the tree ROOT, which the caller has checked;
      // faults are raised in WHO's name.
      evaluator (const compiled& q_arg, const octave_value& root_arg,
                 const std::string& who_arg = "ledgerquery")
        : q (q_arg), root (root_arg), who (who_arg)
      { }

      // The nodes the query selects, in order, with their locations.
      std::vector<node> run ()
      {
        locations.clear ();
        std::vector<node> current { node { root, -1 } };
        walk (q.paths[0], current, true);
        return current;
      }

      // The JSON Pointer of the location LOC.
      std::string pointer (int loc) const
      {
        std::string p;
        std::string key;
        for (int l : chain (loc))
          {
            const location& x = locations[l];
            if (x.keys)
              append_token (p, key_of (*x.keys, x.index, key));
            else
              append_index (p, x.index);
          }
        return p;
      }

      // The normalized path of the location LOC.
      std::string normalized_path (int loc) const
      {
        std::string p = "$";
        std::string key;
        for (int l : chain (loc))
          {
            const location& x = locations[l];
            if (x.keys)
              {
                p += "['";
                escape_name (p, key_of (*x.keys, x.index, key));
                p += "']";
              }
            else
              p += "[" + std::to_string (x.index) + "]";
          }
        return p;
      }

      // NAME in a normalized path's quotes: the quote, the backslash and
      // control characters escaped.
      static void escape_name (std::string& out, const std::string& name)
      {
        for (char c : name)
          {
            switch (c)
              {
              case '\b': out += "\\b"; break;
              case '\f': out += "\\f"; break;
              case '\n': out += "\\n"; break;
              case '\r': out += "\\r"; break;
              case '\t': out += "\\t"; break;
              case '\'': out += "\\'"; break;
              case '\\': out += "\\\\"; break;
              default:
                if (static_cast<unsigned char> (c) < 0x20)
                  {
                    char buf[8];
                    std::snprintf (buf, sizeof buf, "\\u%04x",
                                   unsigned (static_cast<unsigned char> (c)));
                    out += buf;
                  }
                else
                  out += c;
              }
          }
      }

    private:
      const compiled& q;
      const octave_value& root;
      std::string who;
      std::vector<location> locations;
      // Compiled once per pattern; held by pointer, since a copy of the
      // engine's object would free its compiled form twice.
      std::map<std::string, std::unique_ptr<octave::regexp>> regexes;
      object_rule rule;
      unsigned ticks = 0;

      void tick ()
      {
        if (++ticks % quit_every == 0)
          octave_quit ();
      }

      std::vector<int> chain (int loc) const
      {
        std::vector<int> c;
        for (int l = loc; l >= 0; l = locations[l].parent)
          c.push_back (l);
        return std::vector<int> (c.rbegin (), c.rend ());
      }

      static const std::string& key_of (const Cell& keys, octave_idx_type i,
                                        std::string& text)
      {
        double imag;
        text.clear ();
        key_text (keys.xelem (i), text, imag);
        return text;
      }

      // ---- the containers of a tree --------------------------------------

      // The cells of an object node, or null when V is none.
      bool object_cells (const octave_value& v, const Cell *& keys,
                         const Cell *& values)
      {
        if (! v.isstruct () || v.nfields () == 0)
          return false;
        octave_value bad;
        return rule.cells (v, keys, values, bad) == tree_fault::none;
      }

      // The number of elements when V is an array, else -1.
      static octave_idx_type array_size (const octave_value& v)
      {
        if (is_cell (v))
          return cell_of (v).numel ();
        if ((v.isnumeric () || v.islogical ()) && ! v.is_string ()
            && v.numel () != 1)
          return v.numel ();
        return -1;
      }

      static octave_value element (const octave_value& v, octave_idx_type i)
      {
        return is_cell (v) ? cell_of (v).xelem (i) : v.fast_elem_extract (i);
      }

      // True when key I of KEYS is NAME.
      static bool key_is (const Cell& keys, octave_idx_type i,
                          const std::string& name, std::string& text)
      {
        const octave_value& k = keys.xelem (i);
        if (is_text_row (k))
          {
            const charNDArray c = chars_of (k);
            return static_cast<std::size_t> (c.numel ()) == name.size ()
                   && (name.empty ()
                       || std::memcmp (c.data (), name.data (),
                                       name.size ()) == 0);
          }
        return key_of (keys, i, text) == name;
      }

      // The row of the last member named NAME, or -1.
      static octave_idx_type member (const Cell& keys, const std::string& name,
                                     std::string& text)
      {
        for (octave_idx_type i = keys.numel () - 1; i >= 0; i--)
          if (key_is (keys, i, name, text))
            return i;
        return -1;
      }

      int place (bool places, int parent, const Cell *keys,
                 octave_idx_type i)
      {
        if (! places)
          return -1;
        locations.push_back (location { parent, keys, i });
        return static_cast<int> (locations.size ()) - 1;
      }

      // ---- queries ---------------------------------------------------------

      // NODES through the segments of P; locations kept when PLACES.
      void walk (const path& p, std::vector<node>& nodes, bool places)
      {
        std::vector<node> next;
        std::vector<node> stack;
        for (const segment& seg : p.segments)
          {
            next.clear ();
            for (const node& n : nodes)
              {
                if (! seg.descendant)
                  {
                    select (seg, n, next, places);
                    continue;
                  }
                // The node and all it holds, each before what it holds.
                stack.clear ();
                stack.push_back (n);
                while (! stack.empty ())
                  {
                    const node d = stack.back ();
                    stack.pop_back ();
                    tick ();
                    select (seg, d, next, places);
                    const std::size_t at = stack.size ();
                    children (d, stack, places);
                    std::reverse (stack.begin () + at, stack.end ());
                  }
              }
            nodes.swap (next);
            if (nodes.empty ())
              break;
          }
      }

      // The members or elements of N, in order, onto OUT.
      void children (const node& n, std::vector<node>& out, bool places)
      {
        const Cell *keys, *values;
        if (object_cells (n.value, keys, values))
          {
            for (octave_idx_type i = 0; i < values->numel (); i++)
              out.push_back (node { values->xelem (i),
                                    place (places, n.loc, keys, i) });
            return;
          }
        const octave_idx_type len = array_size (n.value);
        for (octave_idx_type i = 0; i < len; i++)
          out.push_back (node { element (n.value, i),
                                place (places, n.loc, nullptr, i) });
      }

      // The selectors of SEG applied to N, onto OUT.
      void select (const segment& seg, const node& n, std::vector<node>& out,
                   bool places)
      {
        std::string text;
        for (const selector& s : seg.selectors)
          switch (s.kind)
            {
            case selector_kind::name:
              {
                const Cell *keys, *values;
                if (! object_cells (n.value, keys, values))
                  break;
                const octave_idx_type i = member (*keys, s.name, text);
                if (i >= 0)
                  out.push_back (node { values->xelem (i),
                                        place (places, n.loc, keys, i) });
                break;
              }
            case selector_kind::wildcard:
              children (n, out, places);
              break;
            case selector_kind::index:
              {
                const octave_idx_type len = array_size (n.value);
                const std::int64_t i = s.index < 0 ? len + s.index : s.index;
                if (len >= 0 && i >= 0 && i < len)
                  out.push_back (node { element (n.value, i),
                                        place (places, n.loc, nullptr, i) });
                break;
              }
            case selector_kind::slice:
              slice (s, n, out, places);
              break;
            case selector_kind::filter:
              {
                const Cell *keys, *values;
                if (object_cells (n.value, keys, values))
                  {
                    for (octave_idx_type i = 0; i < values->numel (); i++)
                      if (holds (s.filter, values->xelem (i)))
                        out.push_back (node { values->xelem (i),
                                              place (places, n.loc, keys, i) });
                    break;
                  }
                const octave_idx_type len = array_size (n.value);
                for (octave_idx_type i = 0; i < len; i++)
                  {
                    const octave_value e = element (n.value, i);
                    if (holds (s.filter, e))
                      out.push_back (node { e, place (places, n.loc,
                                                      nullptr, i) });
                  }
                break;
              }
            }
      }

      void slice (const selector& s, const node& n, std::vector<node>& out,
                  bool places)
      {
        const std::int64_t len = array_size (n.value);
        if (len < 0 || s.step == 0)
          return;
        auto normal = [len] (std::int64_t i) { return i >= 0 ? i : len + i; };
        const std::int64_t step = s.step;
        std::int64_t start = s.has_start ? normal (s.start)
                                         : (step > 0 ? 0 : len - 1);
        std::int64_t end = s.has_end ? normal (s.end)
                                     : (step > 0 ? len : -1);
        if (step > 0)
          {
            const std::int64_t lower = std::min (std::max (start, std::int64_t (0)), len);
            const std::int64_t upper = std::min (std::max (end, std::int64_t (0)), len);
            for (std::int64_t i = lower; i < upper; i += step)
              {
                tick ();
                out.push_back (node { element (n.value, i),
                                      place (places, n.loc, nullptr, i) });
              }
          }
        else
          {
            const std::int64_t upper = std::min (std::max (start, std::int64_t (-1)), len - 1);
            const std::int64_t lower = std::min (std::max (end, std::int64_t (-1)), len - 1);
            for (std::int64_t i = upper; lower < i; i += step)
              {
                tick ();
                out.push_back (node { element (n.value, i),
                                      place (places, n.loc, nullptr, i) });
              }
          }
      }

      // The value of the singular query P from CUR, or false for none.
      bool singular (const path& p, const octave_value& cur, octave_value& out)
      {
        const octave_value *v = p.from_current ? &cur : &root;
        octave_value held;
        std::string text;
        for (const segment& seg : p.segments)
          {
            const selector& s = seg.selectors[0];
            if (s.kind == selector_kind::name)
              {
                const Cell *keys, *values;
                if (! object_cells (*v, keys, values))
                  return false;
                const octave_idx_type i = member (*keys, s.name, text);
                if (i < 0)
                  return false;
                v = &values->xelem (i);
              }
            else
              {
                const octave_idx_type len = array_size (*v);
                const std::int64_t i = s.index < 0 ? len + s.index : s.index;
                if (len < 0 || i < 0 || i >= len)
                  return false;
                if (is_cell (*v))
                  v = &cell_of (*v).xelem (i);
                else
                  {
                    held = element (*v, i);
                    v = &held;
                  }
              }
          }
        out = *v;
        return true;
      }

      // The nodes of the query P from CUR.
      void nodes_of (const path& p, const octave_value& cur,
                     std::vector<node>& out)
      {
        out.assign (1, node { p.from_current ? cur : root, -1 });
        walk (p, out, false);
      }

      // ---- filter expressions ----------------------------------------------

      // True when the logical expression E holds for the node CUR.
      bool holds (int e, const octave_value& cur)
      {
        tick ();
        const expr& x = q.exprs[e];
        switch (x.kind)
          {
          case expr_kind::logical_or:
            for (int a : x.args)
              if (holds (a, cur))
                return true;
            return false;
          case expr_kind::logical_and:
            for (int a : x.args)
              if (! holds (a, cur))
                return false;
            return true;
          case expr_kind::logical_not:
            return ! holds (x.args[0], cur);
          case expr_kind::comparison:
            return compare (x, cur);
          case expr_kind::test:
            {
              const path& p = q.paths[q.exprs[x.args[0]].path];
              octave_value v;
              if (p.singular)
                return singular (p, cur, v);
              std::vector<node> found;
              nodes_of (p, cur, found);
              return ! found.empty ();
            }
          case expr_kind::call:
            return regex_call (x, cur);
          default:
            return false;
          }
      }

      // The value of the expression E for CUR (a literal, a singular query
      // or a function giving a value); false when there is none.
      bool value_of (int e, const octave_value& cur, octave_value& out)
      {
        const expr& x = q.exprs[e];
        if (x.kind == expr_kind::literal)
          {
            out = x.value;
            return true;
          }
        if (x.kind == expr_kind::query)
          return singular (q.paths[x.path], cur, out);
        if (x.kind != expr_kind::call)
          return false;
        switch (x.fn)
          {
          case function_id::length:
            {
              octave_value v;
              if (! value_of (x.args[0], cur, v))
                return false;
              const Cell *keys, *values;
              double n;
              if (v.is_string () && is_text_row (v))
                {
                  const charNDArray c = chars_of (v);
                  n = 0;
                  for (octave_idx_type i = 0; i < c.numel (); i++)
                    n += (static_cast<unsigned char> (c.xelem (i)) & 0xC0)
                         != 0x80;
                }
              else if (object_cells (v, keys, values))
                n = values->numel ();
              else if (array_size (v) >= 0)
                n = array_size (v);
              else
                return false;
              out = octave_value (n);
              return true;
            }
          case function_id::count:
            {
              std::vector<node> found;
              nodes_of (q.paths[q.exprs[x.args[0]].path], cur, found);
              out = octave_value (double (found.size ()));
              return true;
            }
          case function_id::value:
            {
              std::vector<node> found;
              nodes_of (q.paths[q.exprs[x.args[0]].path], cur, found);
              if (found.size () != 1)
                return false;
              out = found[0].value;
              return true;
            }
          default:
            return false;
          }
      }

      bool compare (const expr& x, const octave_value& cur)
      {
        octave_value a, b;
        const bool has_a = value_of (x.args[0], cur, a);
        const bool has_b = value_of (x.args[1], cur, b);
        if (! has_a || ! has_b)
          {
            const bool both_none = ! has_a && ! has_b;
            switch (x.op)
              {
              case compare_op::eq: case compare_op::le: case compare_op::ge:
                return both_none;
              case compare_op::ne:
                return ! both_none;
              default:
                return false;
              }
          }
        switch (x.op)
          {
          case compare_op::eq: return json_equal (a, b);
          case compare_op::ne: return ! json_equal (a, b);
          case compare_op::lt: return less (a, b);
          case compare_op::gt: return less (b, a);
          case compare_op::le: return less (a, b) || json_equal (a, b);
          case compare_op::ge: return less (b, a) || json_equal (a, b);
          }
        return false;
      }

      // Only numbers and strings are ordered; between other values, and
      // between kinds, no "<" holds.
      static bool less (const octave_value& a, const octave_value& b)
      {
        const json_kind ka = json_kind_of (a);
        if (ka != json_kind_of (b))
          return false;
        if (ka == json_kind::number)
          return compare_numbers (a, b) < 0;
        if (ka == json_kind::string)
          return compare_strings (a, b) < 0;
        return false;
      }

      // match() and search(): false unless both are strings and the
      // pattern is an I-Regexp.
      bool regex_call (const expr& x, const octave_value& cur)
      {
        octave_value subject, pattern;
        if (! value_of (x.args[0], cur, subject)
            || ! value_of (x.args[1], cur, pattern)
            || json_kind_of (subject) != json_kind::string
            || json_kind_of (pattern) != json_kind::string)
          return false;
        std::string rx = x.regex;
        if (! x.has_regex
            && ! translate_iregexp (pattern.string_value (), rx,
                                    x.fn == function_id::match))
          return false;
        const charNDArray c = chars_of (subject);
        if (! is_utf8 (c.data (), c.numel ()))
          return false;
        try
          {
            auto it = regexes.find (rx);
            if (it == regexes.end ())
              it = regexes.emplace (rx, std::make_unique<octave::regexp> (rx))
                   .first;
            return it->second->is_match (std::string (c.data (), c.numel ()));
          }
        catch (const octave::execution_exception& e)
          {
            // An I-Regexp the engine cannot take (too large a repetition
            // of a group) or a match past its limits.
            query_error (who, "the regular expression engine failed: "
                              + e.message (), q.text, x.column);
          }
      }
    };

    // The nodes the query Q selects in the checked tree ROOT, with their
    // places.
    inline std::vector<selected>
    select_nodes (const compiled& q, const octave_value& root,
                  const std::string& who = "ledgerquery")
    {
      evaluator ev (q, root, who);
      const std::vector<node> found = ev.run ();
      std::vector<selected> out;
      out.reserve (found.size ());
      for (const node& n : found)
        out.push_back (selected { n.value, ev.pointer (n.loc),
                                  ev.normalized_path (n.loc) });
      return out;
    }
  }
}

#endif
