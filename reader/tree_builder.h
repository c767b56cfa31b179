// The builder of trees: what the grammar reads made into the tree of
// interpreter values that keeps the kind, order and digits of every JSON
// value; and json_parser, the reader of trees, for the entries, the stream
// and the fuzz harnesses.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_TREE_BUILDER_H
#define LEDGERKIT_READER_TREE_BUILDER_H

#include <octave/oct.h>
#include <octave/oct-map.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/options.h"
#include "core/tree.h"
#include "reader/grammar.h"
#include "reader/kept_state.h"

namespace ledger
{
  // What trees share from read to read: the short keys made (copy-on-write,
  // so that a key shared by many trees is one value), the null node, the
  // empty containers, the field list of an object node, and the stack's memory.
  // Members of the containers being read sit on the stack, innermost last;
  // a finished container takes its slice off the top, so that reading one
  // allocates only the node it returns.
  class tree_state
  {
  public:
    explicit tree_state (const settings&) { }

    void begin (const settings&) { }

    // After a read, however it ended: the stack empty, no value of the read
    // held but its short keys and words (at most 4096 of each).
    void tidy ()
    {
      stack.clear ();
      release_grown (stack);
      keys_seen.next_text ();
      words_seen.next_text ();
    }

    std::vector<octave_value> stack;
    shared_texts keys_seen { 2 * longest_word };
    shared_texts words_seen { longest_word };
    dim_vector row_dims { 1, 1 };
    octave_fields node_fields { object_fields () };
    octave_value null_node { null_value () };
    octave_value no_members;
    octave_value no_elements { Cell (dim_vector (0, 1)) };
  };

  // What the grammar builds: the tree, with the state the module's last read
  // left.
  class tree_builder
  {
  public:
    using value = octave_value;
    using mark = std::size_t;

    explicit tree_builder (const settings& options) : kept (options) { }

    value text (const char *bytes, std::size_t n)
    {
      return char_row (bytes, n, kept->row_dims);
    }

    // A text value that repeats from record to record (a level, a code):
    // short ones made once and shared.
    value word (const char *bytes, std::size_t n)
    {
      return kept->words_seen.get (bytes, n, kept->row_dims);
    }

    // A member name; short names are made once and shared.
    value key (std::string_view name)
    {
      return kept->keys_seen.get (name.data (), name.size (), kept->row_dims);
    }

    value boolean (bool b) { return octave_value (b); }
    value real (double d) { return octave_value (d); }
    value int64 (int64_t v) { return octave_value (octave_int64 (v)); }
    value uint64 (uint64_t v) { return octave_value (octave_uint64 (v)); }
    // Values are copy-on-write: one null, one {} and one [] serve every tree.
    value null () { return kept->null_node; }
    value empty_array () { return kept->no_elements; }
    value empty_object ()
    {
      if (kept->no_members.is_undefined ())
        kept->no_members = object (kept->stack.size ());
      return kept->no_members;
    }

    mark open () const { return kept->stack.size (); }
    void push (value&& v) { kept->stack.push_back (std::move (v)); }
    void drop (mark base) { kept->stack.resize (base); }

    value array (mark base) { return octave_value (column (base, 1)); }

    // The keys and values on the stack from BASE, interleaved, as an object.
    value object (mark base)
    {
      octave_scalar_map m (kept->node_fields);
      m.contents (0) = column (base, 2, 0);
      m.contents (1) = column (base, 2, 1);
      return octave_value (m);
    }

    // The values of JSON Lines from BASE, as a column.
    value lines (mark base) { return array (base); }

    // The host value of a result.
    static octave_value result (const value& v) { return v; }

  private:
    lent<tree_state> kept;

    // Every STRIDE-th value of the stack from BASE + OFFSET, as a column
    // cell; the caller releases the slice.
    Cell column (std::size_t base, std::size_t stride, std::size_t offset = 0)
    {
      std::vector<octave_value>& stack = kept->stack;
      const std::size_t n = (stack.size () - base) / stride;
      Cell c = take_cell (stack, base, dim_vector (n, 1), stride, offset);
      if (offset + 1 == stride)
        stack.resize (base);
      return c;
    }
  };

  // The reader of trees.
  using json_parser = basic_parser<tree_builder>;
}

#endif
