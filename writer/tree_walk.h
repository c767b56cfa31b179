// The writer: json_writer walks a tree, or an ordinary value, and lays it
// out as JSON text in memory.  Shared by the writer module's entries and
// its fuzz harness.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_TREE_WALK_H
#define LEDGERKIT_WRITER_TREE_WALK_H

#include <octave/oct.h>
#include <octave/ov-scalar.h>
#include <octave/quit.h>

#include <cstddef>

#include "core/options.h"
#include "core/tree_maker.h"
#include "core/tree.h"
#include "writer/value_layout.h"

namespace ledger
{
  // The walk is one loop over a stack of open containers (text_state.h):
  // those of a tree here, those of an ordinary value in value_layout.h.
  class json_writer : public value_layout
  {
  public:
    // A writer of the writing settings S, its faults raised in WHO's name.
    // FROM_VALUES: what it writes is an ordinary value, in which a tree is
    // a tree; else it is a tree.
    json_writer (const settings& s, const char *who_arg,
                 bool from_values_arg = false)
      : value_layout (s, who_arg, from_values_arg)
    { }

    // One document V at the LEVEL of nesting ledgertree would give it.  An
    // ordinary value that the layout of values stops (see redo) is written
    // again from the start of the document, as the tree that the core's
    // conversion makes of it, whose faults are then raised.
    void document (const octave_value& v, int level)
    {
      if (! from_values)
        {
          walk (v, 0);
          return;
        }
      const std::size_t start = output.size ();
      try
        {
          walk (v, 0, level);
        }
      catch (const redo_signal&)
        {
          output.drop (output.size () - start);
          clear_frames ();
          const octave_value tree = to_tree (v, who, line);
          from_values = false;
          walk (tree, 0);
          from_values = true;
        }
    }

    // JSON Lines: each element of the cell TREE as a compact document on a
    // line of its own.
    void documents (const octave_value& tree)
    {
      if (! tree.iscell ())
        {
          // An ordinary value that ledgertree makes a cell of: rare here.
          if (from_values)
            {
              from_values = false;
              documents (to_tree (tree, who, lines_of_elements));
              return;
            }
          error_with_id ("ledgerkit:tree", "%s: %s.", who,
                         fault_text (tree_fault::not_documents,
                                     tree).c_str ());
        }
      const Cell& docs = cell_of (tree);
      each (docs.numel (), [&] (octave_idx_type i)
        {
          line = i + 1;
          document (docs.xelem (i), 1);
          output += '\n';
        });
    }

  private:
    // Writes V and everything below it; V is an ordinary value while
    // from_values is set, at the LEVEL of nesting ledgertree would give it.
    void walk (const octave_value& v, int depth, int level = 0)
    {
      const std::size_t base = stack.size ();
      if (from_values)
        ordinary (v, depth, level);
      else
        node (v, depth);
      while (stack.size () > base)
        {
          // A large tree can take a while: let the user interrupt it.
          octave_quit ();
          frame& top = stack.back ();
          if (top.next == top.count)
            {
              if (top.what >= value_array)
                finish (top);
              else
                {
                  close (top.depth, top.what == tree_object ? '}' : ']');
                  stack.pop_back ();
                }
              continue;
            }
          const octave_idx_type i = top.next++;
          if (top.what >= value_array)
            {
              member_in_order (top, i);
              continue;
            }
          const frame& f = top;
          const bool is_object = f.what == tree_object;
          // The values of a tree lie all over memory: ask for the next
          // member's while this one is written.
          if (i + 1 < f.count)
            {
              __builtin_prefetch (&f.items[i + 1].get_rep ());
              if (is_object)
                __builtin_prefetch (&f.keys[i + 1].get_rep ());
            }
          separate (i, f.depth);
          if (is_object)
            {
              key (f.keys[i]);
              colon ();
            }
          // F may move when node grows the stack; the member stays in the
          // tree.
          const octave_value& item = f.items[i];
          node (item, f.depth + 1);
        }
    }

    // Writes a leaf of a tree, or opens a container on the stack.
    void node (const octave_value& v, int depth)
    {
      // A double scalar, the most common leaf, needs none of the tests
      // below.
      if (v.type_id () == octave_scalar::static_type_id ())
        floating (v.double_value ());
      else if (v.isstruct ())
        structure (v, depth);
      else if (v.iscell ())
        {
          const Cell& items = cell_of (v);
          open (tree_array, nullptr, items.data (), items.numel (), depth);
        }
      else if (v.is_string ())
        {
          if (! characters (v))
            fail (tree_fault::not_a_row, v, here ());
        }
      else if (! v.isnumeric () && ! v.islogical ())
        fail (tree_fault::not_a_value, v, here ());
      else
        numeric (v, depth);
    }

    // Member I of a sorted object or of a container of an ordinary value,
    // F, on top of the stack; the member written is the Ith of its order.
    // Kept apart from the loop over trees.  F is a copy: the stack may
    // grow.
    __attribute__ ((noinline))
    void member_in_order (const frame f, octave_idx_type i)
    {
      separate (i, f.depth);
      if (f.what & sorted)
        i = orders[orders.size () - f.count + i];
      if (f.base () != tree_object)
        {
          value_member (f, i);
          return;
        }
      key (f.keys[i]);
      colon ();
      node (f.items[i], f.depth + 1);
    }

    // Closes the container F, a sorted object or a container of an
    // ordinary value, on top of the stack, and lets go of what it held.
    // Kept apart from the loop over trees.
    __attribute__ ((noinline)) void finish (const frame& f)
    {
      close (f.depth, f.is_object () ? '}' : ']');
      if (f.base () == value_struct || f.base () == value_records)
        names.resize (f.first);
      if (f.base () == value_records)
        maps.pop_back ();
      if (f.what & sorted)
        orders.resize (orders.size () - f.count);
      stack.pop_back ();
    }
  };
}

#endif
