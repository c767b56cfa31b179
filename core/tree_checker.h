// The check of a tree as the writer reads it: the same faults, with the
// writer's words, at the same place, the first in the order of writing.
// The walk runs from a stack on the heap, so that no depth of nesting can
// exhaust the call stack, and lets the user interrupt it.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_TREE_CHECKER_H
#define LEDGERKIT_CORE_TREE_CHECKER_H

#include <octave/oct.h>
#include <octave/oct-map.h>
#include <octave/quit.h>

#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/tree.h"

namespace ledger
{
  // Nodes walked between looks for Ctrl-C.
  constexpr unsigned quit_every = 4096;

  // A fault found in one value, with what its message needs.  The place is
  // the caller's: the value's pointer, then ELEMENT (an element of a flat
  // array) or KEY (a key of an object) when set.
  struct fault_at
  {
    tree_fault what = tree_fault::none;
    octave_value bad;
    std::string imag;
    octave_idx_type keys = 0;
    octave_idx_type values = 0;
    octave_idx_type element = -1;
    octave_idx_type key = -1;
  };

  // Raises F in WHO's name at the value of the JSON Pointer POINTER.
  [[noreturn]] inline void
  raise_fault (const std::string& who, const fault_at& f, std::string pointer,
               octave_idx_type line = 0)
  {
    if (f.element >= 0)
      append_index (pointer, f.element);
    std::string place = place_text (pointer, line);
    if (f.key >= 0)
      place = key_place (f.key, place);
    tree_error (who, fault_text (f.what, f.bad, f.imag, f.keys, f.values),
                place);
  }

  // The first element of the complex array V whose imaginary part is not
  // zero into F, as the writer finds it; nothing when there is none.
  inline void
  complex_fault (const octave_value& v, fault_at& f)
  {
    const bool one = v.numel () == 1;
    auto found = [&] (octave_idx_type i, double imag)
      {
        f.what = tree_fault::not_real;
        f.imag = number_text::double_string (imag, false);
        f.element = one ? -1 : i;
      };
    if (v.is_single_type ())
      {
        const FloatComplexNDArray z = v.float_complex_array_value ();
        for (octave_idx_type i = 0; i < z.numel (); i++)
          if (z.xelem (i).imag () != 0)
            return found (i, z.xelem (i).imag ());
      }
    else
      {
        const ComplexNDArray z = v.complex_array_value ();
        for (octave_idx_type i = 0; i < z.numel (); i++)
          if (z.xelem (i).imag () != 0)
            return found (i, z.xelem (i).imag ());
      }
  }

  // What one tree value is to a walk.
  enum class node_kind { leaf, object, array };

  // Checks the tree value V alone, not what it holds: a leaf whole, an
  // object node's cells (into KEYS and VALUES, not its keys), an array's
  // cell (into VALUES).  A fault goes into F.
  inline node_kind
  check_node (object_rule& rule, const octave_value& v, const Cell *& keys,
              const Cell *& values, fault_at& f)
  {
    // The kind asked once: most values of a tree are doubles, cells and
    // text.
    const int t = v.type_id ();
    if (t == octave_scalar::static_type_id ())
      return node_kind::leaf;
    if (t == octave_cell::static_type_id ())
      {
        values = &cell_of (v);
        return node_kind::array;
      }
    if (const charNDArray *c = chars_in_place (v))
      {
        const dim_vector& dv = c->dims ();
        if (! (dv.ndims () == 2 && dv(0) <= 1))
          {
            f.what = tree_fault::not_a_row;
            f.bad = v;
          }
        return node_kind::leaf;
      }
    if (v.isstruct ())
      {
        if (v.nfields () == 0)
          return node_kind::leaf;
        f.what = rule.cells (v, keys, values, f.bad);
        if (f.what == tree_fault::unpaired)
          {
            f.keys = keys->numel ();
            f.values = values->numel ();
          }
        return node_kind::object;
      }
    if (v.is_string ())
      {
        if (! is_text_row (v))
          {
            f.what = tree_fault::not_a_row;
            f.bad = v;
          }
        return node_kind::leaf;
      }
    if (! v.isnumeric () && ! v.islogical ())
      {
        f.what = tree_fault::not_a_value;
        f.bad = v;
      }
    else if (v.iscomplex ())
      complex_fault (v, f);
    return node_kind::leaf;
  }

  // Checks key I of an object, K, as the writer reads it; its text into
  // TEXT.  False with the fault in F.
  inline bool
  check_key (const octave_value& k, octave_idx_type i, std::string& text,
             fault_at& f)
  {
    // A text key is one whatever its text: only other keys need theirs.
    if (is_text_row (k))
      return true;
    double imag;
    f.what = key_text (k, text, imag);
    if (f.what == tree_fault::none)
      return true;
    f.key = i;
    f.bad = k;
    if (f.what == tree_fault::not_real)
      f.imag = number_text::double_string (imag, false);
    return false;
  }

  // The check of a whole tree: refuses what the writer refuses, with its
  // words, at the same place, the first fault in the order of writing.
  class tree_checker
  {
  public:
    std::string who;
    octave_idx_type line;

    explicit tree_checker (const std::string& who_arg,
                           octave_idx_type line_arg = 0)
      : who (who_arg), line (line_arg)
    { }

    // Checks V, whose JSON Pointer in a greater value is POINTER_OF_V.
    void check (const octave_value& v, const std::string& pointer_of_v = "")
    {
      stack.clear ();
      base = &pointer_of_v;
      visit (v);
      while (! stack.empty ())
        {
          if (++ticks % quit_every == 0)
            octave_quit ();
          frame& f = stack.back ();
          if (f.next == f.count)
            {
              stack.pop_back ();
              continue;
            }
          const octave_idx_type i = f.next++;
          if (f.keys)
            {
              fault_at bad;
              if (! check_key (f.keys->xelem (i), i, token, bad))
                raise_fault (who, bad, pointer (stack.size () - 1), line);
            }
          visit (f.items->xelem (i));
        }
    }

    object_rule rule;

  private:
    struct frame
    {
      const Cell *keys;
      const Cell *items;
      octave_idx_type next;
      octave_idx_type count;
    };
    std::vector<frame> stack;
    const std::string *base = nullptr;
    std::string token;
    unsigned ticks = 0;

    void visit (const octave_value& v)
    {
      const Cell *keys = nullptr;
      const Cell *values = nullptr;
      fault_at f;
      const node_kind k = check_node (rule, v, keys, values, f);
      if (f.what != tree_fault::none)
        raise_fault (who, f, pointer (stack.size ()), line);
      if (k == node_kind::leaf || values->numel () == 0)
        return;
      stack.push_back (frame { k == node_kind::object ? keys : nullptr,
                               values, 0, values->numel () });
    }

    // The pointer of the member being checked in each of the first FRAMES.
    std::string pointer (std::size_t frames)
    {
      std::string p = *base;
      double imag;
      for (std::size_t k = 0; k < frames; k++)
        {
          const frame& f = stack[k];
          if (f.keys)
            {
              key_text (f.keys->xelem (f.next - 1), token, imag);
              append_token (p, token);
            }
          else
            append_index (p, f.next - 1);
        }
      return p;
    }
  };

  // Checks the tree V as the writer reads it, faults raised in WHO's name.
  inline void
  check_tree (const octave_value& v, const std::string& who,
              octave_idx_type line = 0)
  {
    tree_checker checker (who, line);
    checker.check (v);
  }
}

#endif
