// ledgerpatch: a patch document's operations (add, remove, replace, move,
// copy, test) applied to a tree one after another, all or nothing.  Paths
// are walked as ledgerget walks them; only the containers on a changed
// path are new, everything else is shared with the tree given.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_PATCH_PATCH_APPLY_H
#define LEDGERKIT_PATCH_PATCH_APPLY_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <string>
#include <vector>

#include "core/json_compare.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "core/tree.h"
#include "core/tree_checker.h"
#include "core/tree_maker.h"

namespace ledger
{
  // The cells of an edited container, as columns.
  inline Cell
  column_of (const Cell& c)
  {
    return c.reshape (dim_vector (c.numel (), 1));
  }

  // C with X put in before element I (0 <= I <= n): a row of two or more
  // stays a row, as ledgerset keeps it; anything else becomes a column.
  inline Cell
  inserted (const Cell& c, octave_idx_type i, const octave_value& x)
  {
    const octave_idx_type n = c.numel ();
    const bool row = c.rows () == 1 && c.ndims () == 2 && n > 1;
    const octave_value *from = c.data ();
    return cell_of_size (row ? dim_vector (1, n + 1) : dim_vector (n + 1, 1),
                         [&] (std::size_t k) -> octave_value
                         {
                           const octave_idx_type j = k;
                           return j < i ? from[j] : j == i ? x : from[j-1];
                         });
  }

  // C without element I; a row of three or more stays a row.
  inline Cell
  removed (const Cell& c, octave_idx_type i)
  {
    const octave_idx_type n = c.numel ();
    const bool row = c.rows () == 1 && c.ndims () == 2 && n > 2;
    const octave_value *from = c.data ();
    return cell_of_size (row ? dim_vector (1, n - 1) : dim_vector (n - 1, 1),
                         [&] (std::size_t k) -> octave_value
                         {
                           const octave_idx_type j = k;
                           return from[j < i ? j : j + 1];
                         });
  }

  class patch_apply
  {
  public:
    std::string who;

    explicit patch_apply (const std::string& who_arg)
      : who (who_arg), walk (who_arg)
    { }

    // TREE with every operation of PATCH (a tree or an ordinary value)
    // applied in turn.  A fault raises ledgerkit:patch naming the
    // operation; TREE itself is never changed.
    octave_value apply (const octave_value& tree, const octave_value& patch)
    {
      octave_value ops = to_tree (patch, who);
      // jsondecode gives a patch of one operation as a struct of its own.
      // A tree comes back from to_tree as it is.
      if (json_kind_of (ops) == json_kind::object
          && &ops.get_rep () != &patch.get_rep ())
        ops = Cell (ops);
      if (json_kind_of (ops) != json_kind::array)
        error_with_id ("ledgerkit:patch", "%s: PATCH must be an array of "
                       "operations, not %s.", who.c_str (),
                       describe (ops).c_str ());
      octave_value doc = tree;
      const octave_idx_type n = ops.numel ();
      for (nth = 0; nth < n; nth++)
        {
          octave_quit ();
          doc = one (doc, is_cell (ops) ? cell_of (ops).xelem (nth)
                                        : ops.fast_elem_extract (nth));
        }
      return doc;
    }

  private:
    path_walk walk;
    octave_idx_type nth = 0;
    std::string op, path, from;
    bool has_op, has_path, has_from, has_value;
    octave_value value;

    // "operation 2 ("remove" at "/a")" as the messages name it.
    std::string named () const
    {
      std::string s = "operation " + std::to_string (nth + 1);
      if (has_op || has_path)
        {
          s += " (";
          if (has_op)
            s += "\"" + op + "\"";
          if (has_op && has_path)
            s += " ";
          if (has_path)
            s += "at \"" + path + "\"";
          s += ")";
        }
      return s;
    }

    [[noreturn]] void fault (const std::string& what) const
    {
      error_with_id ("ledgerkit:patch", "%s: %s: %s.", who.c_str (),
                     named ().c_str (), what.c_str ());
    }

    // Reads the members of one operation; of a member given twice, the
    // last counts.
    void read (const octave_value& v)
    {
      has_op = has_path = has_from = has_value = false;
      if (json_kind_of (v) != json_kind::object)
        fault ("an operation must be an object, not " + describe (v));
      object_rule rule;
      const Cell *keys, *values;
      octave_value bad;
      rule.cells (v, keys, values, bad);
      const Cell k = *keys, x = *values;
      std::string name;
      double imag;
      for (octave_idx_type i = 0; i < k.numel (); i++)
        {
          if (key_text (k.xelem (i), name, imag) != tree_fault::none)
            continue;
          const octave_value& m = x.xelem (i);
          if (name == "value")
            {
              has_value = true;
              value = m;
              continue;
            }
          std::string *to = name == "op" ? &op : name == "path" ? &path
                            : name == "from" ? &from : nullptr;
          if (! to)
            continue;
          (name == "op" ? has_op : name == "path" ? has_path : has_from)
            = false;
          if (! is_text_row (m))
            fault ("the member \"" + name + "\" must be text, not "
                   + describe (m));
          const charNDArray c = chars_of (m);
          to->assign (c.data (), c.numel ());
          (name == "op" ? has_op : name == "path" ? has_path : has_from)
            = true;
        }
      if (! has_op)
        fault ("the member \"op\" is missing");
      if (! has_path)
        fault ("the member \"path\" is missing");
    }

    octave_value one (const octave_value& doc, const octave_value& v)
    {
      read (v);
      const bool needs_value = op == "add" || op == "replace" || op == "test";
      const bool needs_from = op == "move" || op == "copy";
      if (! needs_value && ! needs_from && op != "remove")
        fault ("unknown operation \"" + op + "\"; an operation is add, "
               "remove, replace, move, copy or test");
      if (needs_value && ! has_value)
        fault ("the member \"value\" is missing");
      if (needs_from && ! has_from)
        fault ("the member \"from\" is missing");
      try
        {
          if (op == "add")
            return edit (doc, path, value, change::add);
          if (op == "remove")
            return edit (doc, path, value, change::remove);
          if (op == "replace")
            return edit (doc, path, value, change::replace);
          if (op == "test")
            {
              if (! json_equal (get (doc, path), value))
                fault ("the value at " + path_walk::at (path)
                       + " is not equal to the value of the test");
              return doc;
            }
          const octave_value x = get (doc, from);
          if (op == "copy")
            return edit (doc, path, x, change::add);
          if (path.size () > from.size ()
              && path.compare (0, from.size (), from) == 0
              && path[from.size ()] == '/')
            fault ("a value cannot be moved into itself");
          if (path == from)
            return doc;
          octave_value rest = edit (doc, from, x, change::remove);
          return edit (rest, path, x, change::add);
        }
      catch (const octave::execution_exception& e)
        {
          // A path that does not lead anywhere is this operation's fault.
          if (e.identifier () != "ledgerkit:path")
            throw;
          std::string m = e.message ();
          const std::string prefix = who + ": ";
          if (m.compare (0, prefix.size (), prefix) == 0)
            m.erase (0, prefix.size ());
          while (! m.empty () && (m.back () == '.' || m.back () == '\n'))
            m.pop_back ();
          fault (m);
        }
    }

    octave_value get (const octave_value& doc, const std::string& p)
    {
      walk.read_path (octave_value (p));
      bool found;
      return walk.get (doc, false, found);
    }

    enum class change { add, remove, replace };

    // DOC with the value at the path P added, removed or replaced.
    octave_value edit (const octave_value& doc, const std::string& p,
                       const octave_value& x, change c)
    {
      walk.read_path (octave_value (p));
      const auto& steps = walk.steps;
      if (steps.empty ())
        {
          if (c == change::remove)
            fault ("the whole document cannot be removed");
          return x;
        }
      struct level
      {
        octave_value node;
        path_walk::spot p;
      };
      std::vector<level> down;
      octave_value node = doc;
      std::string pointer;
      for (std::size_t k = 0; k + 1 < steps.size (); k++)
        {
          octave_quit ();
          const path_walk::spot s = walk.locate (node, steps[k], pointer);
          if (s.i < 0 || s.i >= s.n)
            walk.missing (s, steps[k], true, pointer);
          path_walk::append (pointer, s, steps[k]);
          down.push_back (level { node, s });
          node = path_walk::member (s, node);
        }
      const path_walk::step& last = steps.back ();
      const path_walk::spot s = walk.locate (node, last, pointer);
      const bool found = s.i >= 0 && s.i < s.n;
      octave_value child;
      if (s.kind == path_walk::spot::object)
        {
          if (c != change::add && ! found)
            walk.missing (s, last, true, pointer);
          if (c == change::remove)
            child = object_node (object_fields (),
                                 removed (column_of (*s.keys), s.i),
                                 removed (column_of (*s.values), s.i));
          else
            child = walk.rebuilt (node, s, found, last, x);
        }
      else
        {
          if (! found && ! (c == change::add && s.i == s.n))
            walk.missing (s, last, true, pointer);
          const Cell items
            = s.kind == path_walk::spot::cell
              ? cell_of (node)
              : cell_of_size (dim_vector (s.n, 1), [&] (std::size_t j)
                              { return node.fast_elem_extract (j); });
          if (c == change::add)
            child = inserted (items, s.i, x);
          else if (c == change::remove)
            child = removed (items, s.i);
          else
            child = walk.rebuilt (node, s, true, last, x);
        }
      for (std::size_t k = down.size (); k-- > 0; )
        {
          octave_quit ();
          child = walk.rebuilt (down[k].node, down[k].p, true, steps[k],
                                child);
          down.pop_back ();
        }
      return child;
    }
  };
}

#endif
