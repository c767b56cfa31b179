// The state of a JSON text being written, and the steps that both of the
// writer's walks take: the text and the settings it is written with, the
// containers open in it and the place of the value being written, the
// faults of what cannot be written, and the punctuation of containers.
// The walks build on it: leaves.h, value_layout.h, tree_walk.h.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_TEXT_STATE_H
#define LEDGERKIT_WRITER_TEXT_STATE_H

#include <octave/oct.h>
#include <octave/oct-map.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/options.h"
#include "core/tree.h"
#include "writer/key_order.h"
#include "writer/output.h"

namespace ledger
{
  // The kinds of open container.  An ordinary value is laid out as
  // ledgertree lays it out: its cells, structs and struct arrays are
  // containers of their own kinds, whose members are ordinary values
  // again; a tree inside one is a tree.  An object's kind is odd, a
  // tree's below value_array.
  enum frame_kind : unsigned char
  {
    tree_array = 0,      // ITEMS of a cell of a tree
    tree_object = 1,     // KEYS and ITEMS of an object node
    value_array = 2,     // ITEMS of a cell of an ordinary value
    value_struct = 3,    // a struct: its values ITEMS, its names from FIRST
    value_records = 4,   // a struct array, maps[MAP], names from FIRST
    value_record = 5,    // the element of the records frame below it
    // Added to an object's kind when its members are written in the order
    // of the top slice of orders: such a frame goes the way of the frames
    // of ordinary values, leaving the loop over trees as it is.
    sorted = 8
  };

  // A container that is open: its members are written one by one from
  // the writer's loop, so that the depth of a value costs heap, not call
  // stack.  The members are read in place: the cells belong to the value,
  // which outlives the call.
  struct frame
  {
    union
    {
      const octave_value *keys;
      std::size_t first;
    };
    union
    {
      const octave_value *items;
      std::size_t map;
    };
    octave_idx_type next;
    octave_idx_type count;
    int depth;
    // Ordinary values: the level of nesting of the members, as ledgertree
    // counts it.
    int level;
    frame_kind what;

    bool is_object () const { return what & 1; }
    frame_kind base () const { return static_cast<frame_kind> (what & 7); }
  };

  class text_state
  {
  public:
    // The text written so far.
    byte_string output;
    // The name that faults are raised under.
    const char *const who;

  protected:
    // A text of the writing settings S.  FROM_VALUES: the value to write is
    // an ordinary value, in which a tree is a tree; else it is a tree.
    text_state (const settings& s, const char *who_arg, bool from_values_arg)
      : output (), who (who_arg), pretty (s.pretty), preserve (s.preserve),
        point (! s.plain_whole && ! s.canonical),
        indent_step (s.indent == indent_tab ? 1 : s.indent),
        indent_fill (s.indent == indent_tab ? '\t' : ' '),
        sorting (s.sort_keys || s.canonical), canonical (s.canonical),
        from_values (from_values_arg), sorter (s.canonical)
    { }

    bool pretty;
    bool preserve;
    // A whole double with ".0" (the default) or without ("WholeNumbers").
    bool point;
    // One level of pretty indentation: STEP times the byte FILL.
    std::size_t indent_step;
    char indent_fill;
    // "SortKeys": the members of each object in the order of key_order;
    // "Canonical": that order in UTF-16 code units, and the faults of what
    // canonical JSON cannot hold.
    bool sorting;
    bool canonical;
    // With JSON Lines, the line (from 1) of the document being written.
    octave_idx_type line = 0;

    // -------------------------------------------------------------- redo
    // True while an ordinary value is being written.  The value layout
    // (value_layout.h) writes the common kinds of ordinary value itself,
    // without making a tree.  Anything else it meets (a containers.Map, a
    // complex array, a struct array with the fields of an object node, a
    // class it does not know), and any fault at all, stops it by redo:
    // json_writer::document then takes back the text of the document so
    // far and writes the document again from the tree that the core's
    // conversion makes of the value, which raises the faults in the words
    // and places of ledgertree.  The text is the same either way; redo
    // only spares the common values the making of a tree.
    bool from_values;
    struct redo_signal { };
    [[noreturn]] static void redo () { throw redo_signal (); }

    // ------------------------------------------------------------ faults
    // A tree that cannot be written as it stands is refused with the
    // core's text of its fault, the place of the value after it; an
    // ordinary value is written again as a tree (see redo).

    [[noreturn]] void fail (tree_fault f, const octave_value& v,
                            const std::string& place,
                            const std::string& detail = "") const
    {
      if (from_values)
        redo ();
      tree_error (who, fault_text (f, v, detail), place);
    }

    [[noreturn]] void fail_imaginary (double imag,
                                      const std::string& place) const
    {
      fail (tree_fault::not_real, octave_value (), place,
            number_text::double_string (imag, false));
    }

    // ---------------------------------------------------- open containers

    std::vector<frame> stack;
    // The field names of the structs being written, by frame, in field
    // order; they point into the structs' own field lists.
    std::vector<const std::string *> names;
    // The struct arrays being written.
    std::vector<octave_map> maps;
    // The order of the members of each sorted frame, innermost last: the
    // slice of a frame of COUNT members is COUNT indices of its members.
    std::vector<octave_idx_type> orders;
    object_rule objects;
    key_order sorter;

    // Forgets every open container.
    void clear_frames ()
    {
      stack.clear ();
      names.clear ();
      maps.clear ();
      orders.clear ();
    }

    // The place of the value being written: the path of the open
    // containers (the first FRAMES of them) as a JSON Pointer, TAIL after
    // it, and the line with JSON Lines.
    std::string place (std::size_t frames, const std::string& tail = "") const
    {
      std::string pointer;
      std::size_t slice = 0;
      for (std::size_t k = 0; k < frames; k++)
        {
          const frame& f = stack[k];
          // The member being written, through the frame's order if sorted.
          octave_idx_type i = f.next - 1;
          if (f.what & sorted)
            {
              i = orders[slice + i];
              slice += f.count;
            }
          if (! f.is_object ())
            append_index (pointer, i);
          else if (f.base () == tree_object)
            {
              std::string key;
              double imag;
              key_text (f.keys[i], key, imag);
              append_token (pointer, key);
            }
          else
            append_token (pointer, field (k, i));
        }
      pointer += tail;
      return place_text (pointer, line);
    }

    std::string here () const { return place (stack.size ()); }

    // The place of element I of the array being written.
    std::string element (octave_idx_type i) const
    {
      return place (stack.size (), "/" + std::to_string (i));
    }

    // The key being written of the object open on top of the stack,
    // counted from 1.
    std::string key_place () const
    {
      const frame& f = stack.back ();
      const octave_idx_type i = f.next - 1;
      return ledger::key_place (f.what & sorted
                                ? orders[orders.size () - f.count + i] : i,
                                place (stack.size () - 1));
    }

    // The place of key I of the object on top of the stack, before its
    // members are written.
    std::string member_place (octave_idx_type i) const
    {
      return ledger::key_place (i, place (stack.size () - 1));
    }

    // The field names of the struct or record open at K on the stack.
    const std::string *const * fields (std::size_t k) const
    {
      const frame& f = stack[stack[k].base () == value_record ? k - 1 : k];
      return names.data () + f.first;
    }

    const std::string& field (std::size_t k, octave_idx_type i) const
    {
      return *fields (k)[i];
    }

    // ------------------------------------------------------- punctuation

    // Opens a container of kind WHAT and N members at DEPTH on the stack,
    // and returns it; an empty one is written whole, and then null.
    LEDGER_INLINE frame * open (frame_kind what, const octave_value *keys,
                                const octave_value *items, octave_idx_type n,
                                int depth, int level = 0)
    {
      if (n == 0)
        {
          output += what & 1 ? "{}" : "[]";
          return nullptr;
        }
      room_below (depth, 1);
      output += what & 1 ? '{' : '[';
      stack.push_back (frame {{keys}, {items}, 0, n, depth, level, what});
      return &stack.back ();
    }

    // A struct of a tree: null when it has no fields, else an object node,
    // opened on the stack; in the order of its keys with SortKeys.
    void structure (const octave_value& v, int depth)
    {
      if (v.nfields () == 0)
        {
          output += "null";
          return;
        }
      const Cell *keys = nullptr;
      const Cell *values = nullptr;
      octave_value bad;
      const tree_fault f = objects.cells (v, keys, values, bad);
      if (f == tree_fault::unpaired)
        {
          if (from_values)
            redo ();
          tree_error (who, fault_text (f, bad, "", keys->numel (),
                                       values->numel ()),
                      here ());
        }
      if (f != tree_fault::none)
        fail (f, bad, here ());
      // The cells stay alive in the tree after a copy of a map is gone.
      if (open (tree_object, keys->data (), values->data (), keys->numel (),
                depth) && sorting)
        sort_members ();
    }

    // Orders the members of the object just opened on top of the stack by
    // their keys (see key_order), and marks it sorted.
    __attribute__ ((noinline)) void sort_members ()
    {
      frame& top = stack.back ();
      key_order::fault f;
      const bool ordered
        = top.base () == tree_object
          ? sorter.of_keys (top.keys, top.count, orders, f)
          : sorter.of_names (fields (stack.size () - 1), top.count, orders,
                             f);
      if (! ordered)
        fail (f.what, f.bad ? *f.bad : octave_value (),
              member_place (f.member), f.detail);
      top.what = static_cast<frame_kind> (top.what | sorted);
    }

    // Refuses LEVELS more levels of nesting below a container at DEPTH
    // that no reading could take back.
    LEDGER_INLINE void room_below (int depth, int levels)
    {
      if (__builtin_expect (depth + levels > depth_limit, 0))
        fail (tree_fault::too_deep, octave_value (), here ());
    }

    // The bytes that start a pretty line at DEPTH.
    LEDGER_INLINE std::size_t indent (int depth) const
    {
      return indent_step * static_cast<std::size_t> (depth);
    }

    // The bytes that separate and indent one member of a container at
    // DEPTH.
    std::size_t separator_width (int depth) const
    {
      return 1 + (pretty ? 1 + indent (depth + 1) : 0);
    }

    // The separator and line start before member I of a container at
    // DEPTH.
    LEDGER_INLINE void separate (octave_idx_type i, int depth)
    {
      if (i > 0)
        output += ',';
      if (pretty)
        {
          output += '\n';
          output.append (indent (depth + 1), indent_fill);
        }
    }

    // What follows the key of a member.
    LEDGER_INLINE void colon () { output += pretty ? ": " : ":"; }

    LEDGER_INLINE void close (int depth, char bracket)
    {
      if (pretty)
        {
          output += '\n';
          output.append (indent (depth), indent_fill);
        }
      output += bracket;
    }

    // How many elements of an array are written between looks for Ctrl-C.
    static const octave_idx_type quit_every = 4096;

    // Runs BODY (I) for I from 0 to N - 1, looking for Ctrl-C every few
    // thousand elements.
    template <typename F>
    static void each (octave_idx_type n, F body)
    {
      for (octave_idx_type start = 0; start < n; start += quit_every)
        {
          octave_quit ();
          const octave_idx_type end = std::min (n, start + quit_every);
          for (octave_idx_type i = start; i < end; i++)
            body (i);
        }
    }
  };
}

#endif
