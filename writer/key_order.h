// The order in which "SortKeys" and "Canonical" write the members of an
// object: by the bytes of their keys, or by their UTF-16 code units, equal
// keys in their own order.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_WRITER_KEY_ORDER_H
#define LEDGERKIT_WRITER_KEY_ORDER_H

#include <octave/oct.h>
#include <octave/ov-ch-mat.h>
#include <octave/ov-str-mat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/tree.h"
#include "core/utf8.h"

namespace ledger
{
  class key_order
  {
  public:
    // With CANONICAL, keys in the order of their UTF-16 code units, and a
    // key that is not UTF-8 or is twice in one object is a fault.
    explicit key_order (bool canonical_arg) : canonical (canonical_arg) { }

    // What keeps an object from being ordered: the fault of its key MEMBER
    // (counted from 0), the key BAD (or none) and the DETAIL that the
    // fault's text names.
    struct fault
    {
      tree_fault what = tree_fault::none;
      const octave_value *bad = nullptr;
      std::string detail;
      octave_idx_type member = 0;
    };

    // The order of the N keys KEYS of an object node, appended to ORDERS:
    // the place of the member to write first, then of the next...  False,
    // with the fault in F, for a key that cannot be written.
    bool of_keys (const octave_value *keys, octave_idx_type n,
                  std::vector<octave_idx_type>& orders, fault& f)
    {
      if (reuse (keys, n, orders))
        return true;
      scratch.resize (n);
      key_bytes.clear ();
      for (octave_idx_type i = 0; i < n; i++)
        {
          sort_key& k = scratch[i];
          if (in_place (keys[i], k))
            continue;
          std::string spelled;
          double imag;
          f.what = key_text (keys[i], spelled, imag);
          if (f.what != tree_fault::none)
            {
              f.member = i;
              if (f.what == tree_fault::not_real)
                f.detail = number_text::double_string (imag, false);
              else
                f.bad = &keys[i];
              return false;
            }
          k = sort_key {nullptr, key_bytes.size (), spelled.size (), 0};
          key_bytes += spelled;
        }
      if (! sort (n, orders, f))
        return false;
      if (n < known_limit)
        {
          // Kept for the next object of as many keys (see reuse).
          if (known.size () <= static_cast<std::size_t> (n))
            known.resize (n + 1);
          known_order& k = known[n];
          k.reps.resize (n);
          for (octave_idx_type i = 0; i < n; i++)
            k.reps[i] = &keys[i].get_rep ();
          k.order.assign (orders.end () - n, orders.end ());
        }
      return true;
    }

    // The order of the N field names NAMES of a struct, as of_keys.
    bool of_names (const std::string *const *names, octave_idx_type n,
                   std::vector<octave_idx_type>& orders, fault& f)
    {
      scratch.resize (n);
      for (octave_idx_type i = 0; i < n; i++)
        scratch[i] = sort_key {names[i]->data (), 0, names[i]->size (), 0};
      return sort (n, orders, f);
    }

  private:
    bool canonical;

    // A key being sorted: its bytes, in place in the tree or in key_bytes
    // (from AT) for a key that is a number or a logical value.
    struct sort_key
    {
      const char *bytes;
      std::size_t at;
      std::size_t size;
      // The first eight bytes as one number, zeros after a shorter key:
      // two keys whose heads differ are in the order of their heads.
      std::uint64_t head;
    };
    std::vector<sort_key> scratch;
    std::string key_bytes;
    struct rank
    {
      std::uint64_t head;
      octave_idx_type at;
    };
    std::vector<rank> ranks;

    // The reader gives equal keys one value, so the objects of one shape
    // (the records of a list) hold the very same keys in the same order:
    // the order of the last object sorted of each count of keys serves an
    // object whose keys are the same values, with nothing sorted.  The keys
    // stay alive in the tree while it is written.
    struct known_order
    {
      std::vector<const octave_base_value *> reps;
      std::vector<octave_idx_type> order;
    };
    std::vector<known_order> known;
    static const octave_idx_type known_limit = 256;

    bool reuse (const octave_value *keys, octave_idx_type n,
                std::vector<octave_idx_type>& orders) const
    {
      if (n >= known_limit || known.size () <= static_cast<std::size_t> (n))
        return false;
      const known_order& k = known[n];
      if (k.reps.size () != static_cast<std::size_t> (n))
        return false;
      for (octave_idx_type i = 0; i < n; i++)
        if (k.reps[i] != &keys[i].get_rep ())
          return false;
      orders.insert (orders.end (), k.order.begin (), k.order.end ());
      return true;
    }

    // The bytes of the key V in place when it is one row of text.
    static bool in_place (const octave_value& v, sort_key& k)
    {
      const int t = v.type_id ();
      if (t != octave_char_matrix_str::static_type_id ()
          && t != octave_char_matrix_sq_str::static_type_id ())
        return false;
      const charNDArray& c = static_cast<const octave_char_matrix&>
                               (v.get_rep ()).matrix_ref ();
      const dim_vector& dv = c.dims ();
      if (dv.ndims () > 2 || dv(0) > 1)
        return false;
      k = sort_key {c.data (), 0, static_cast<std::size_t> (c.numel ()), 0};
      return true;
    }

    // Sorts the N keys in scratch onto ORDERS: a stable sort, so that equal
    // keys keep their order.
    bool sort (octave_idx_type n, std::vector<octave_idx_type>& orders,
               fault& f)
    {
      for (octave_idx_type i = 0; i < n; i++)
        {
          sort_key& k = scratch[i];
          if (! k.bytes)
            k.bytes = key_bytes.data () + k.at;
          unsigned char h[8] = {0, 0, 0, 0, 0, 0, 0, 0};
          std::memcpy (h, k.bytes, std::min<std::size_t> (k.size, 8));
          k.head = std::uint64_t (h[0]) << 56 | std::uint64_t (h[1]) << 48
                   | std::uint64_t (h[2]) << 40 | std::uint64_t (h[3]) << 32
                   | std::uint64_t (h[4]) << 24 | std::uint64_t (h[5]) << 16
                   | std::uint64_t (h[6]) << 8 | std::uint64_t (h[7]);
          if (canonical && ! is_utf8 (k.bytes, k.size))
            {
              f.what = tree_fault::not_utf8;
              f.member = i;
              return false;
            }
        }
      // The keys' heads and places sorted together: ties of the heads are
      // rare and go to the whole keys, ties of those to the places, which
      // keeps equal keys in their order with the library's unstable sort.
      ranks.resize (n);
      for (octave_idx_type i = 0; i < n; i++)
        ranks[i] = rank {canonical ? 0 : scratch[i].head, i};
      const sort_key *keys = scratch.data ();
      if (canonical)
        std::sort (ranks.begin (), ranks.end (), [keys] (const rank& x,
                                                         const rank& y)
          {
            const sort_key& a = keys[x.at];
            const sort_key& b = keys[y.at];
            if (utf16_less (a.bytes, a.size, b.bytes, b.size))
              return true;
            if (utf16_less (b.bytes, b.size, a.bytes, a.size))
              return false;
            return x.at < y.at;
          });
      else
        std::sort (ranks.begin (), ranks.end (), [keys] (const rank& x,
                                                         const rank& y)
          {
            if (x.head != y.head)
              return x.head < y.head;
            const sort_key& a = keys[x.at];
            const sort_key& b = keys[y.at];
            const int c = std::memcmp (a.bytes, b.bytes,
                                       std::min (a.size, b.size));
            if (c != 0)
              return c < 0;
            return a.size != b.size ? a.size < b.size : x.at < y.at;
          });
      const std::size_t base = orders.size ();
      orders.resize (base + n);
      octave_idx_type *ordered = orders.data () + base;
      for (octave_idx_type i = 0; i < n; i++)
        ordered[i] = ranks[i].at;
      if (canonical)
        for (octave_idx_type i = 1; i < n; i++)
          {
            const sort_key& a = keys[ordered[i-1]];
            const sort_key& b = keys[ordered[i]];
            if (a.size != b.size || std::memcmp (a.bytes, b.bytes, a.size))
              continue;
            f.what = tree_fault::duplicate_key;
            f.detail.assign (b.bytes, b.size);
            f.member = ordered[i];
            return false;
          }
      return true;
    }
  };
}

#endif
