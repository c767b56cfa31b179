// One value of a tree reached by its path, read or replaced: ledgerget
// and ledgerset, and the paths of ledgerpatch.  Each node on the way is
// checked by the core's rules, with the writer's words; a value put in is
// made a tree first.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_PATHS_H
#define LEDGERKIT_CORE_PATHS_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/tree.h"
#include "core/tree_checker.h"
#include "core/tree_maker.h"

namespace ledger
{
  // Path messages.  The first %s is the caller; "at %s" is a JSON Pointer.
  namespace path_msg
  {
    static const char *const no_member
      = "%s: no member \"%s\" in the object at %s%s";
    static const char *const no_element
      = "%s: no element %s in the array of %ld elements at %s%s";
    static const char *const not_last
      = " (only the last step of a path can be added)";
    static const char *const not_position
      = "%s: the step %s is not a position, but the value at %s is an array";
    static const char *const position_into_object
      = "%s: the step %s is a position, but the value at %s is an object";
    static const char *const into_leaf
      = "%s: the step %s goes into the value at %s, which is %s, not an "
        "object or array";
    static const char *const pointer_start
      = "%s: the JSON Pointer \"%s\" must be empty or start with \"/\"";
    static const char *const pointer_escape
      = "%s: the JSON Pointer \"%s\" has a \"~\" that is not \"~0\" or "
        "\"~1\"";
    static const char *const bad_step
      = "%s: step %ld of the path must be a text key or a positive whole "
        "number, not %s";
    static const char *const bad_path
      = "%s: PATH must be a JSON Pointer text or a cell array of steps, not "
        "%s";
  }

  // Reaching one value of a tree by a path: ledgerget and ledgerset.
  class path_walk
  {
  public:
    std::string who;

    explicit path_walk (const std::string& who_arg)
      : who (who_arg), maker (who_arg)
    { }

    // One step of a path.  A JSON Pointer token is a key to an object and a
    // position to an array; a step of a cell path is one or the other.
    struct step
    {
      std::string key;
      std::string text;              // a cell path's number as given
      octave_idx_type index = -1;    // from 0; -1 when the step is no position
      bool pointer = false;
      bool is_key = false;
      bool end = false;              // "-": the place after the last element
    };
    std::vector<step> steps;

    // A position beyond any array.
    static constexpr octave_idx_type beyond
      = std::numeric_limits<octave_idx_type>::max () / 2;

    [[noreturn]] void fail (const char *fmt, ...) const
    {
      va_list args;
      va_start (args, fmt);
      verror_with_id ("ledgerkit:path", fmt, args);
    }

    // A pointer as path messages name it.
    static std::string at (const std::string& pointer)
    {
      return pointer.empty () ? "the root" : pointer;
    }

    // A step as the user wrote it.
    static std::string shown (const step& s)
    {
      if (s.pointer)
        return "\"" + s.key + "\"" + (s.index >= 0 ? " (counted from 0)" : "");
      if (s.is_key)
        return "\"" + s.key + "\"";
      return s.text;
    }

    static std::string class_of (const octave_value& v)
    {
      const dim_vector dv = v.dims ();
      if (dv.numel () == 1)
        return "a " + v.class_name ();
      return "a " + dv.str ('x') + " " + v.class_name () + " array";
    }

    // ---- paths ------------------------------------------------------------

    void read_path (const octave_value& path)
    {
      steps.clear ();
      if (path.is_string () && path.rows () <= 1 && path.ndims () == 2)
        read_pointer (path.string_value ());
      else if (path.iscell () && path.ndims () == 2
               && (path.rows () <= 1 || path.columns () <= 1))
        {
          const Cell c = path.cell_value ();
          for (octave_idx_type i = 0; i < c.numel (); i++)
            read_step (c(i), i + 1);
        }
      else
        fail (path_msg::bad_path, who.c_str (), class_of (path).c_str ());
    }

    void read_pointer (const std::string& p)
    {
      if (p.empty ())
        return;
      if (p[0] != '/')
        fail (path_msg::pointer_start, who.c_str (), p.c_str ());
      std::size_t i = 1;
      for (;;)
        {
          std::size_t j = p.find ('/', i);
          if (j == std::string::npos)
            j = p.size ();
          step s;
          s.pointer = true;
          for (std::size_t k = i; k < j; k++)
            {
              if (p[k] != '~')
                s.key += p[k];
              else if (k + 1 < j && (p[k+1] == '0' || p[k+1] == '1'))
                s.key += p[++k] == '0' ? '~' : '/';
              else
                fail (path_msg::pointer_escape, who.c_str (), p.c_str ());
            }
          s.end = s.key == "-";
          s.index = position (s.key);
          steps.push_back (s);
          if (j == p.size ())
            break;
          i = j + 1;
        }
    }

    // The array position a pointer token stands for: digits without a
    // leading zero; -1 for anything else.  One too large for any array is
    // past the end of every one.
    static octave_idx_type position (const std::string& t)
    {
      if (t.empty () || (t[0] == '0' && t.size () > 1))
        return -1;
      octave_idx_type v = 0;
      for (char c : t)
        {
          if (c < '0' || c > '9')
            return -1;
          v = v > 100000000000000 ? v : 10 * v + (c - '0');
        }
      return v;
    }

    // A step of a cell path: a text key, or a whole number from 1 of any
    // class.  A whole number too large for any array is a position past
    // the end of every one, not a fault.
    void read_step (const octave_value& v, octave_idx_type nth)
    {
      step s;
      if (v.is_string () && v.rows () <= 1 && v.ndims () == 2)
        {
          s.is_key = true;
          s.key = v.string_value ();
        }
      else if (v.numel () == 1 && (v.isnumeric () && ! v.iscomplex ()))
        {
          const double x = v.double_value ();
          s.text = v.isinteger () ? integer_text (v)
                                  : number_text::double_string (x, false);
          if (! (x >= 1 && std::isfinite (x) && x == std::floor (x)))
            fail (path_msg::bad_step, who.c_str (), long (nth),
                  s.text.c_str ());
          s.index = x < 1e15 ? static_cast<octave_idx_type> (x) - 1 : beyond;
        }
      else
        fail (path_msg::bad_step, who.c_str (), long (nth),
              class_of (v).c_str ());
      steps.push_back (s);
    }

    // ---- one level --------------------------------------------------------

    // Where step S leads from NODE.
    struct spot
    {
      enum { object, cell, numbers } kind;
      const Cell *keys = nullptr;
      const Cell *values = nullptr;
      octave_idx_type n = 0;
      octave_idx_type i = -1;      // -1 for a missing member
    };

    static const char *leaf_kind (const octave_value& v)
    {
      if (v.isstruct ())
        return "null";
      if (v.is_string ())
        return "text";
      if (v.islogical ())
        return "true or false";
      return "a number";
    }

    // Where step S leads from NODE, at POINTER.  NODE is checked as the
    // writer reads it, and so are all the keys of an object.
    spot locate (const octave_value& node, const step& s,
                 const std::string& pointer)
    {
      spot p;
      const node_kind k = check_here (node, pointer, p, &s.key);
      if (k == node_kind::object)
        {
          if (! s.pointer && ! s.is_key)
            fail (path_msg::position_into_object, who.c_str (),
                  shown (s).c_str (), at (pointer).c_str ());
          return p;
        }
      if (k == node_kind::array)
        p.kind = spot::cell;
      else if ((node.isnumeric () || node.islogical ()) && node.numel () != 1)
        p.kind = spot::numbers;
      else
        fail (path_msg::into_leaf, who.c_str (), shown (s).c_str (),
              at (pointer).c_str (), leaf_kind (node));
      if (s.is_key || (s.pointer && s.index < 0 && ! s.end))
        fail (path_msg::not_position, who.c_str (), shown (s).c_str (),
              at (pointer).c_str ());
      p.n = node.numel ();
      p.i = s.end ? p.n : s.index;
      return p;
    }

    // Checks NODE at POINTER alone, with all its keys when it is an object,
    // as the writer reads it; its cells into P, and the last member of the
    // key KEY, if any, into P.i.
    node_kind check_here (const octave_value& node, const std::string& pointer,
                          spot& p, const std::string *key = nullptr)
    {
      fault_at f;
      const node_kind k = check_node (rule, node, p.keys, p.values, f);
      if (f.what != tree_fault::none)
        raise_fault (who, f, pointer);
      if (k != node_kind::object)
        return k;
      const Cell& keys = *p.keys;
      p.kind = spot::object;
      p.n = keys.numel ();
      for (octave_idx_type j = 0; j < p.n; j++)
        {
          const octave_value& x = keys.xelem (j);
          bool same;
          if (is_text_row (x))
            {
              if (! key)
                continue;
              const charNDArray c = chars_of (x);
              same = c.numel () == static_cast<octave_idx_type> (key->size ())
                     && (key->empty ()
                         || std::memcmp (c.data (), key->data (),
                                         key->size ()) == 0);
            }
          else
            {
              if (! check_key (x, j, text, f))
                raise_fault (who, f, pointer);
              same = key && text == *key;
            }
          if (same)
            p.i = j;
        }
      return k;
    }

    [[noreturn]] void missing (const spot& p, const step& s, bool last,
                               const std::string& pointer) const
    {
      const char *why = last ? "" : path_msg::not_last;
      if (p.kind == spot::object)
        fail (path_msg::no_member, who.c_str (), s.key.c_str (),
              at (pointer).c_str (), why);
      fail (path_msg::no_element, who.c_str (), shown (s).c_str (),
            long (p.n), at (pointer).c_str (), why);
    }

    static octave_value member (const spot& p, const octave_value& node)
    {
      if (p.kind == spot::object)
        return p.values->xelem (p.i);
      if (p.kind == spot::cell)
        return cell_of (node).xelem (p.i);
      return node.fast_elem_extract (p.i);
    }

    // The pointer of the member P leads to, after POINTER.
    static void append (std::string& pointer, const spot& p, const step& s)
    {
      if (p.kind == spot::object)
        append_token (pointer, s.key);
      else
        append_index (pointer, p.i);
    }

    // ---- get --------------------------------------------------------------

    octave_value get (const octave_value& tree, bool quiet, bool& found)
    {
      found = true;
      octave_value node = tree;
      std::string pointer;
      for (const step& s : steps)
        {
          octave_quit ();
          const spot p = locate (node, s, pointer);
          if (p.i < 0 || p.i >= p.n)
            {
              if (! quiet)
                missing (p, s, true, pointer);
              found = false;
              return Matrix ();
            }
          append (pointer, p, s);
          node = member (p, node);
        }
      // The value found is a node on the path too.
      spot here;
      check_here (node, pointer, here);
      return node;
    }

    // ---- set --------------------------------------------------------------

    // TREE with the value at the path replaced by VALUE, an ordinary value
    // made a tree.  Only the containers on the way are new; everything
    // else is shared.  The way down is kept on the heap, then each level is
    // made again from the bottom up.
    octave_value set (const octave_value& tree, const octave_value& value)
    {
      struct level
      {
        octave_value node;
        spot p;
        bool found;
      };
      std::vector<level> down;
      down.reserve (steps.size ());
      octave_value node = tree;
      std::string pointer;
      for (std::size_t k = 0; k < steps.size (); k++)
        {
          octave_quit ();
          const step& s = steps[k];
          const bool last = k + 1 == steps.size ();
          const spot p = locate (node, s, pointer);
          const bool found = p.i >= 0 && p.i < p.n;
          if (! found && ! (last && (p.kind == spot::object || p.i == p.n)))
            missing (p, s, last, pointer);
          if (p.kind == spot::object && ! found)
            append_token (pointer, s.key);
          else
            append (pointer, p, s);
          down.push_back (level { node, p, found });
          if (found)
            node = member (p, node);
        }
      octave_value child = maker.make (value, pointer);
      for (std::size_t k = down.size (); k-- > 0; )
        {
          octave_quit ();
          const level& l = down[k];
          child = rebuilt (l.node, l.p, l.found, steps[k], child);
          // The level's cells are held by its node, released here.
          down.pop_back ();
        }
      return child;
    }

    // NODE with the member at P replaced by CHILD, or CHILD added.  An
    // object's keys and values are columns.
    octave_value rebuilt (const octave_value& node, const spot& p, bool found,
                          const step& s, const octave_value& child)
    {
      if (p.kind == spot::object)
        {
          const dim_vector column (p.n, 1);
          Cell keys = p.keys->reshape (column);
          Cell values = p.values->reshape (column);
          if (found)
            values = replaced (values, p.i, child);
          else
            {
              keys.resize (dim_vector (p.n + 1, 1));
              values.resize (dim_vector (p.n + 1, 1));
              keys(p.n) = octave_value (s.key, '\'');
              values(p.n) = child;
            }
          return object_node (object_fields (), octave_value (keys),
                              octave_value (values));
        }
      Cell items;
      if (p.kind == spot::cell)
        items = cell_of (node);
      else
        items = cell_of_size (dim_vector (p.n, 1), [&] (std::size_t j)
                           { return node.fast_elem_extract (j); });
      if (! found)
        {
          items = grown (items);
          items(p.n) = child;
          return items;
        }
      return replaced (items, p.i, child);
    }

    // A copy of C with element I replaced by X, each element copied once.
    static Cell replaced (const Cell& c, octave_idx_type i,
                          const octave_value& x)
    {
      const octave_value *from = c.data ();
      return cell_of_size (c.dims (), [&] (std::size_t k) -> octave_value
                        {
                          return octave_idx_type (k) == i ? x : from[k];
                        });
    }

    // C with room for one more element at its end: a row of two or more,
    // which can only be made by hand, stays a row; anything else becomes
    // the column the reader makes.
    static Cell grown (const Cell& c)
    {
      const octave_idx_type n = c.numel ();
      Cell out = c;
      if (c.rows () == 1 && c.ndims () == 2 && n > 1)
        out.resize (dim_vector (1, n + 1));
      else
        {
          out = out.reshape (dim_vector (n, 1));
          out.resize (dim_vector (n + 1, 1));
        }
      return out;
    }

  private:
    object_rule rule;
    tree_maker maker;
    std::string text;
  };
}

#endif
