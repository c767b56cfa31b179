// keep_fuzz: coverage-guided fuzzing of the "Keep" edit.
//
// The input is an old text, a zero byte, and a script of edits.  A text
// the reader refuses (with comments, trailing commas and NaN allowed) must
// be refused by the edit too.  Of one it reads, the tree is edited as the
// script says (values replaced, members and elements added, removed and
// swapped, at any depth), and the edit of the old text into that tree must
// then:
//   - not raise (its own read-back check raises ledgerkit:keep);
//   - read back as the edited tree, member order included;
//   - give the old text unchanged when the script changed nothing.
// The comparing read (writer/kept_compare.h) must give the verdicts of its
// reference, the text read into a tree and compared by kept_equal: on the
// whole text, and on each value of the old text it paired with one of the
// tree.
//
// Host errors need an interpreter instance; one is made once and never run.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reader/tree_builder.h"
#include "writer/keep_calls.h"
#include "writer/kept_equal.h"

#include "fuzz/interpreter_host.h"
#include "fuzz/tree_check.h"

#include <octave/interpreter.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
  using tree_check::fault;

  // The bytes of the script; past the end every byte reads as 0.
  struct script
  {
    const uint8_t *data;
    std::size_t size;
    std::size_t at = 0;
    bool changed = false;

    unsigned take () { return at < size ? data[at++] : 0; }
    bool done () const { return at >= size; }
  };

  octave_value text (const char *s) { return octave_value (s, '\''); }

  octave_value object (const Cell& keys, const Cell& values)
  {
    return ledger::object_node (ledger::object_fields (), octave_value (keys),
                                octave_value (values));
  }

  // A new value: a scalar of every kind, or a small container.
  octave_value new_value (script& s)
  {
    const unsigned b = s.take ();
    switch (b % 14)
      {
      case 0: return octave_value (static_cast<double> (b) - 128);
      case 1: return octave_value (0.5);
      case 2: return octave_value (1e21);
      case 3: return octave_value (-0.0);
      case 4: return octave_value (2.5e-7);
      case 5: return text ("a");
      case 6: return text ("caf\xC3\xA9 \"q\"\n\\");
      case 7: return octave_value (true);
      case 8: return octave_value (false);
      case 9: return ledger::null_value ();
      case 10: return octave_value (octave_int64 (-9007199254740993LL));
      case 11:
        {
          Cell c (dim_vector (2, 1));
          c(0) = octave_value (1.0);
          c(1) = text ("x");
          return octave_value (c);
        }
      case 12:
        {
          Cell k (dim_vector (1, 1));
          Cell v (dim_vector (1, 1));
          k(0) = text ("k");
          v(0) = octave_value (Cell (dim_vector (0, 1)));
          return object (k, v);
        }
      default:
        return octave_value (Cell (dim_vector (0, 1)));
      }
  }

  Cell without (const Cell& c, octave_idx_type i)
  {
    Cell r (dim_vector (c.numel () - 1, 1));
    for (octave_idx_type j = 0, o = 0; j < c.numel (); j++)
      if (j != i)
        r(o++) = c(j);
    return r;
  }

  Cell with (const Cell& c, octave_idx_type i, const octave_value& x)
  {
    Cell r (dim_vector (c.numel () + 1, 1));
    for (octave_idx_type j = 0, o = 0; j <= c.numel (); j++)
      r(j) = j == i ? x : c(o++);
    return r;
  }

  // One edit of V somewhere at or below it; the walk down is at most 24
  // steps, so it is bounded whatever the script.
  octave_value edit (const octave_value& v, script& s, int depth)
  {
    const bool is_object = v.isstruct () && ! ledger::is_null_node (v);
    if (! (ledger::is_cell (v) || is_object) || depth > 24)
      {
        s.changed = true;
        return new_value (s);
      }
    Cell keys, values;
    if (is_object)
      {
        const octave_scalar_map m = v.scalar_map_value ();
        keys = m.getfield ("keys").cell_value ();
        values = m.getfield ("values").cell_value ();
      }
    else
      values = v.cell_value ();
    const octave_idx_type n = values.numel ();
    const unsigned op = s.take () % 8;
    const octave_idx_type i = n ? s.take () % n : 0;
    if (n == 0 && op != 3)
      {
        s.changed = true;
        return new_value (s);
      }
    switch (op)
      {
      case 0: case 6: case 7:
        values(i) = edit (values(i), s, depth + 1);
        break;
      case 1:
        values(i) = new_value (s);
        s.changed = true;
        break;
      case 2:
        values = without (values, i);
        if (is_object)
          keys = without (keys, i);
        s.changed = true;
        break;
      case 3:
        {
          const octave_idx_type at = s.take () % (n + 1);
          values = with (values, at, new_value (s));
          if (is_object)
            {
              static const char *names[] = { "new", "a", "b", "" };
              keys = with (keys, at, text (names[s.take () % 4]));
            }
          s.changed = true;
        }
        break;
      case 4:
        {
          const octave_idx_type j = s.take () % n;
          std::swap (values(i), values(j));
          if (is_object)
            std::swap (keys(i), keys(j));
          s.changed = s.changed || i != j;
        }
        break;
      default:
        s.changed = true;
        return new_value (s);
      }
    if (is_object)
      return object (keys, values);
    return octave_value (values);
  }
}

namespace
{
  // The tree of TEXT as an old text is read.
  octave_value read_old (std::string_view text)
  {
    ledger::json_parser p (text, ledger::kept_reading ());
    auto root = p.parse ();
    return p.result (root);
  }

  // The comparing read of OLD against TREE against its reference.
  void compare_as_reference (const std::string& old, const octave_value& tree)
  {
    const octave_value old_tree = read_old (old);
    for (bool nulls : { false, true })
      {
        ledger::kept_equal same (nulls);
        if (ledger::text_is (old, tree, nulls) != same (old_tree, tree))
          fault ("the comparing read and kept_equal differ on the text",
                 old);
        if (! ledger::text_is (old, old_tree, nulls))
          fault ("a text is not the same as its own tree", old);
      }
    ledger::kept_verdicts known;
    ledger::compare_text (old, tree, false, known);
    const ledger::kept_text index (old);
    if (known.same.size () != index.nodes.size ())
      fault ("the comparing read numbers the values otherwise", old);
    ledger::kept_equal same;
    for (std::size_t n = 0; n < index.nodes.size (); n++)
      if (known.paired[n])
        {
          const ledger::kept_node& v = index.nodes[n];
          const octave_value part = read_old (old.substr (v.begin,
                                                          v.end - v.begin));
          if (bool (known.same[n]) != same (part, *known.paired[n]))
            fault ("the comparing read and kept_equal differ on a value",
                   old + "\n----\n" + old.substr (v.begin, v.end - v.begin));
        }
  }
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, std::size_t size)
{
  const uint8_t *zero
    = static_cast<const uint8_t *> (std::memchr (data, 0, size));
  const std::size_t text_size = zero ? zero - data : size;
  const std::string old (reinterpret_cast<const char *> (data), text_size);
  script s { zero ? zero + 1 : data + size,
             zero ? size - text_size - 1 : 0 };

  ledger::json_parser reader (old, ledger::kept_reading ());
  auto root = reader.parse ();
  const octave_value old_tree = reader.result (root);
  const bool readable = reader.error_message ().empty ();

  ledger::settings options;
  const unsigned flags = s.take ();
  options.pretty = flags & 1;
  options.preserve = flags & 2;
  options.plain_whole = flags & 4;
  octave_value tree = readable ? old_tree : octave_value (1.0);
  const unsigned edits = flags / 8 % 4;
  for (unsigned k = 0; k < edits && readable; k++)
    tree = edit (tree, s, 0);

  if (readable)
    compare_as_reference (old, tree);

  ledger::byte_string out;
  try
    {
      ledger::keep_text ("fuzz", tree, old, options, "", out);
    }
  catch (const octave::execution_exception& e)
    {
      if (readable)
        {
          // The edit again, without the check, to show what it gave.
          ledger::kept_verdicts known;
          ledger::compare_text (old, tree, false, known);
          ledger::kept_text index (old, known);
          ledger::text_edit again (index, options, "fuzz", known);
          ledger::byte_string shown;
          again.run (tree, shown);
          fault ("the edit of a readable text raised", e.message () + "\n"
                 + old + "\n----\n" + std::string (shown.data (),
                                                     shown.size ()));
        }
      return 0;
    }
  const std::string_view edited (out.size () ? out.data () : "", out.size ());
  if (! readable)
    fault ("a text the reader refuses was edited", old);
  ledger::json_parser back (edited, ledger::kept_reading ());
  auto again_root = back.parse ();
  const octave_value again = back.result (again_root);
  ledger::kept_equal same (! options.preserve);
  if (! back.error_message ().empty () || ! same (again, tree))
    fault ("the edited text reads back as another value",
           old + "\n----\n" + std::string (edited));
  if (! s.changed && edited != old)
    fault ("an edit that changed nothing changed the text",
           old + "\n----\n" + std::string (edited));
  return 0;
}
