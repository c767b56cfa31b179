// What the functions that write share: the text of a value made with the
// options of a call, its faults raised in the function's name.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_WRITE_CALLS_H
#define LEDGERKIT_WRITER_WRITE_CALLS_H

#include <octave/oct.h>

#include <cstring>
#include <new>

#include "core/options.h"
#include "writer/tree_walk.h"

namespace ledger
{
  // Renders TREE, JSON Lines with LINES, into W's output.  A fault of the
  // tree is raised in W's name; so is running out of memory for the text.
  inline void
  render (json_writer& w, const octave_value& tree, bool lines)
  {
    try
      {
        if (lines)
          w.documents (tree);
        else
          w.document (tree, 0);
      }
    catch (const std::bad_alloc&)
      {
        w.output.clear ();
        error_with_id ("Octave:bad-alloc", "%s: out of memory for the JSON "
                       "text of the tree.", w.who);
      }
  }

  // The writer of an entry for the user function WHO: the name/value pairs
  // of ARGS from FIRST on, read with the core's table of options.
  // VALUES: an ordinary value, in which a tree is a tree; else a tree.
  inline json_writer
  writer_for (const char *who, const octave_value_list& args, int first,
              bool& lines, bool values = true)
  {
    const settings s
      = args.length () == first ? settings ()
        : read_options (who, to_write, args, first);
    lines = s.lines;
    return json_writer (s, who, values);
  }

  // The text of W's output as a character row.
  inline octave_value
  text_of (const json_writer& w)
  {
    const std::size_t n = w.output.size ();
    charNDArray chars (dim_vector (1, n));
    if (n > 0)
      std::memcpy (chars.fortran_vec (), w.output.data (), n);
    return octave_value (chars, '\'');
  }
}

#endif
