// ledgermerge: a merge patch applied to a tree.  An object in the patch
// merges into the target's member of its key, null removes, anything else
// replaces.  Of a key the target holds twice, a value merges into the last
// member, as ledgerset replaces it, and null removes every member of the
// key, so that ledgerget no longer finds it.  The patch's own members are
// applied in order, so of a key it gives twice the last prevails.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_PATCH_MERGE_APPLY_H
#define LEDGERKIT_PATCH_MERGE_APPLY_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/json_compare.h"
#include "core/number_text.h"
#include "core/tree.h"
#include "core/tree_checker.h"
#include "core/tree_maker.h"

namespace ledger
{
  class merge_apply
  {
  public:
    std::string who;

    explicit merge_apply (const std::string& who_arg) : who (who_arg) { }

    // TREE with PATCH (a tree or an ordinary value) merged into it.  The
    // objects merged into are new, everything else is shared.
    octave_value apply (const octave_value& tree, const octave_value& patch)
    {
      const octave_value p = to_tree (patch, who);
      if (json_kind_of (p) != json_kind::object)
        return p;
      stack.clear ();
      open (tree, p, "", -1);
      octave_value done;
      unsigned ticks = 0;
      while (! stack.empty ())
        {
          if (++ticks % quit_every == 0)
            octave_quit ();
          frame& f = stack.back ();
          if (f.next == f.pkeys.numel ())
            {
              done = f.result ();
              const octave_idx_type slot = f.slot;
              stack.pop_back ();
              if (stack.empty ())
                break;
              stack.back ().values[slot] = done;
              continue;
            }
          const octave_idx_type i = f.next++;
          std::string name;
          double imag;
          key_text (f.pkeys.xelem (i), name, imag);
          const octave_value& v = f.pvalues.xelem (i);
          const json_kind k = json_kind_of (v);
          if (k == json_kind::null)
            {
              f.drop (name);
              continue;
            }
          octave_idx_type j = f.last (name);
          if (j < 0)
            j = f.add (f.pkeys.xelem (i), null_value (), name);
          if (k != json_kind::object)
            {
              f.values[j] = v;
              continue;
            }
          std::string pointer = f.pointer;
          append_token (pointer, name);
          const octave_value target = f.values[j];
          open (target, v, pointer, j);
        }
      return done;
    }

  private:
    struct frame
    {
      std::vector<octave_value> keys, values;
      std::vector<bool> alive;
      // The places of the living members of each key, in order.
      std::unordered_map<std::string, std::vector<octave_idx_type>> at;
      Cell pkeys, pvalues;
      octave_idx_type next = 0;
      octave_idx_type slot = -1;
      std::string pointer;

      octave_idx_type last (const std::string& name) const
      {
        const auto p = at.find (name);
        return p == at.end () || p->second.empty () ? -1 : p->second.back ();
      }

      void drop (const std::string& name)
      {
        const auto p = at.find (name);
        if (p == at.end ())
          return;
        for (octave_idx_type j : p->second)
          alive[j] = false;
        p->second.clear ();
      }

      octave_idx_type add (const octave_value& key, const octave_value& value,
                           const std::string& name)
      {
        const octave_idx_type j = keys.size ();
        keys.push_back (key);
        values.push_back (value);
        alive.push_back (true);
        at[name].push_back (j);
        return j;
      }

      octave_value result () const
      {
        std::size_t n = 0;
        for (bool a : alive)
          n += a;
        Cell k (dim_vector (n, 1)), v (dim_vector (n, 1));
        for (std::size_t j = 0, w = 0; j < keys.size (); j++)
          if (alive[j])
            {
              k(w) = keys[j];
              v(w++) = values[j];
            }
        return object_node (object_fields (), octave_value (k),
                            octave_value (v));
      }
    };
    std::vector<frame> stack;
    object_rule rule;

    // A frame merging the object PATCH into TARGET (an object, or a value
    // of another kind, which becomes an empty object), at POINTER.
    void open (const octave_value& target, const octave_value& patch,
               const std::string& pointer, octave_idx_type slot)
    {
      frame f;
      f.slot = slot;
      f.pointer = pointer;
      const Cell *k, *v;
      octave_value bad;
      rule.cells (patch, k, v, bad);
      f.pkeys = *k;
      f.pvalues = *v;
      fault_at fault;
      const node_kind kind = check_node (rule, target, k, v, fault);
      if (fault.what != tree_fault::none)
        raise_fault (who, fault, pointer);
      if (kind == node_kind::object)
        {
          const Cell keys = *k, values = *v;
          std::string text;
          for (octave_idx_type j = 0; j < keys.numel (); j++)
            {
              if (j % quit_every == 0)
                octave_quit ();
              if (! check_key (keys.xelem (j), j, text, fault))
                raise_fault (who, fault, pointer);
              if (is_text_row (keys.xelem (j)))
                {
                  const charNDArray c = chars_of (keys.xelem (j));
                  text.assign (c.data (), c.numel ());
                }
              f.add (keys.xelem (j), values.xelem (j), text);
            }
        }
      stack.push_back (std::move (f));
    }
  };
}

#endif
