// patch_fuzz: coverage-guided fuzzing of ledgerpatch, ledgermerge and
// ledgerdiff.
//
// The input bytes build two trees (objects with keys given twice, arrays,
// numbers of several classes, text, true, false, null), the second often
// an edit of the first, and a patch of operations with paths.  Each input
// must:
//   - give a patch from the diff that turns the first tree into exactly
//     the second, the plain walk's patch, and none from a tree and itself;
//   - compare equal as JSON whatever is the same value, symmetrically,
//     and order numbers antisymmetrically;
//   - merge and patch into sound trees, raising, if anything, only
//     ledgerkit:patch, :path or :tree errors in the caller's name.
//
// Host errors need an interpreter instance; one is made once and never run.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/json_compare.h"
#include "core/tree_checker.h"
#include "patch/diff_tree.h"
#include "patch/merge_apply.h"
#include "patch/patch_apply.h"

#include <octave/interpreter.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/interpreter_host.h"

namespace
{
  [[noreturn]] void fault (const char *what, const std::string& detail)
  {
    std::fprintf (stderr, "ledgerkit fuzz: %s%s%s\n", what,
                  detail.empty () ? "" : ": ", detail.c_str ());
    std::abort ();
  }

  const char *const who = "patch_fuzz";

  // Turns input bytes into trees; past the end every byte reads as 0.
  class tree_maker_of_bytes
  {
  public:
    const uint8_t *data;
    std::size_t size;
    std::size_t at = 0;
    int budget = 400;

    tree_maker_of_bytes (const uint8_t *d, std::size_t n) : data (d), size (n)
    { }

    unsigned take () { return at < size ? data[at++] : 0; }

    static octave_value text (const char *s) { return octave_value (s, '\''); }

    std::string word ()
    {
      static const char *const words[] = { "a", "b", "c", "", "~", "/", "0",
                                           "-", "é" };
      return words[take () % (sizeof words / sizeof words[0])];
    }

    octave_value leaf ()
    {
      switch (take () % 10)
        {
        case 0: return octave_value (double (int (take ()) - 128));
        case 1: return octave_value (0.5);
        case 2: return octave_value (octave_int64 (int64_t (take ()) - 128));
        case 3: return octave_value (octave_uint64 (UINT64_MAX - take ()));
        case 4: return octave_value (take () & 1 ? true : false);
        case 5: return ledger::null_value ();
        case 6: return octave_value (9007199254740992.0);
        default: return text (word ().c_str ());
        }
    }

    octave_value make (int depth)
    {
      if (--budget < 0 || depth > 5)
        return leaf ();
      const unsigned how = take () % 4;
      if (how < 2)
        return leaf ();
      const octave_idx_type n = take () % 5;
      Cell values (dim_vector (n, 1));
      for (octave_idx_type i = 0; i < n; i++)
        values(i) = make (depth + 1);
      if (how == 2)
        return octave_value (values);
      Cell keys (dim_vector (n, 1));
      for (octave_idx_type i = 0; i < n; i++)
        keys(i) = text (word ().c_str ());
      return ledger::object_node (ledger::object_fields (),
                                  octave_value (keys), octave_value (values));
    }

    // A changed copy of V: members and elements dropped, put in, changed.
    octave_value edit (const octave_value& v, int depth)
    {
      const unsigned how = take () % 8;
      if (how == 0 || depth > 5)
        return make (depth);
      if (how < 3)
        return v;
      const bool object = v.isstruct () && v.nfields () == 2;
      if (! object && ! v.iscell ())
        return v;
      Cell keys = object ? v.scalar_map_value ().getfield ("keys").cell_value ()
                         : Cell ();
      const Cell values = object
                          ? v.scalar_map_value ().getfield ("values").cell_value ()
                          : v.cell_value ();
      std::vector<octave_value> k, x;
      for (octave_idx_type i = 0; i < values.numel (); i++)
        {
          const unsigned what = take () % 6;
          if (what == 0)
            {
              k.push_back (text (word ().c_str ()));
              x.push_back (make (depth + 1));
            }
          if (what == 1)
            continue;
          k.push_back (object ? keys(i) : octave_value ());
          x.push_back (what == 2 ? edit (values(i), depth + 1) : values(i));
        }
      if (take () % 4 == 0)
        {
          k.push_back (text (word ().c_str ()));
          x.push_back (make (depth + 1));
        }
      if (! object)
        return octave_value (column (x));
      return ledger::object_node (ledger::object_fields (),
                                  octave_value (column (k)),
                                  octave_value (column (x)));
    }

    static Cell column (const std::vector<octave_value>& v)
    {
      Cell c (dim_vector (v.size (), 1));
      for (std::size_t i = 0; i < v.size (); i++)
        c(i) = v[i];
      return c;
    }

    // A patch of a few operations with paths of the words above.
    octave_value patch ()
    {
      static const char *const ops[] = { "add", "remove", "replace", "move",
                                         "copy", "test", "jump" };
      const octave_idx_type n = take () % 4;
      Cell out (dim_vector (n, 1));
      for (octave_idx_type i = 0; i < n; i++)
        {
          std::string path;
          for (unsigned s = take () % 4; s > 0; s--)
            path += "/" + word ();
          std::string from;
          for (unsigned s = take () % 3; s > 0; s--)
            from += "/" + word ();
          Cell k (dim_vector (4, 1)), v (dim_vector (4, 1));
          k(0) = text ("op");
          v(0) = text (ops[take () % 7]);
          k(1) = text ("path");
          v(1) = text (path.c_str ());
          k(2) = text ("from");
          v(2) = text (from.c_str ());
          k(3) = text ("value");
          v(3) = make (1);
          out(i) = ledger::object_node (ledger::object_fields (),
                                        octave_value (k), octave_value (v));
        }
      return octave_value (out);
    }
  };

  // Runs F; an error must be one of ledgerkit's, in the caller's name.
  template <typename F>
  bool attempt (F f)
  {
    try
      {
        f ();
        return true;
      }
    catch (const octave::execution_exception& e)
      {
        const std::string id = e.identifier ();
        if (id != "ledgerkit:tree" && id != "ledgerkit:path"
            && id != "ledgerkit:patch")
          fault ("an error of another kind", id + ": " + e.message ());
        if (e.message ().compare (0, std::strlen (who), who) != 0)
          fault ("an error not in the caller's name", e.message ());
      }
    return false;
  }
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, std::size_t size)
{
  tree_maker_of_bytes maker (data, size);
  const octave_value a = maker.make (0);
  const octave_value b = maker.take () & 1 ? maker.make (0)
                                           : maker.edit (a, 0);
  const octave_value p = maker.patch ();

  ledger::tree_diff differ (who);
  ledger::patch_apply patcher (who);
  octave_value d, back;
  if (! attempt ([&] { d = differ.diff (a, b); }))
    fault ("the diff of two sound trees failed", "");
  if (! attempt ([&] { back = patcher.apply (a, d); }))
    fault ("the diff's patch failed", "");
  if (! ledger::same_tree (back, b))
    fault ("the diff's patch does not give the second tree", "");
  if (differ.diff (a, a).numel () != 0)
    fault ("a tree and itself differ", "");
  // The diff along the first walk's marks against the plain walk.
  ledger::tree_diff plain (who, true);
  if (! ledger::same_tree (plain.diff (a, b), d))
    fault ("the diff is not the plain walk's", "");

  if (! ledger::json_equal (a, a) || ! ledger::json_equal (b, back))
    fault ("a value not equal to itself", "");
  if (ledger::json_equal (a, b) != ledger::json_equal (b, a))
    fault ("equality is not symmetric", "");
  if (ledger::json_kind_of (a) == ledger::json_kind::number
      && ledger::json_kind_of (b) == ledger::json_kind::number
      && ledger::compare_numbers (a, b) != -ledger::compare_numbers (b, a))
    fault ("the order of numbers is not antisymmetric", "");

  octave_value merged, patched;
  ledger::merge_apply merger (who);
  if (attempt ([&] { merged = merger.apply (a, b); }))
    attempt ([&] { ledger::check_tree (merged, who); })
      || (fault ("a merge made an unsound tree", ""), false);
  if (attempt ([&] { patched = patcher.apply (a, p); }))
    attempt ([&] { ledger::check_tree (patched, who); })
      || (fault ("a patch made an unsound tree", ""), false);
  return 0;
}
