// The state the Plain reader builds with, kept from read to read: the
// stacks of the values being read, the keys met and the field names made
// of them, the layouts of objects, and the short texts.  What it builds are
// the ordinary values of ledgerplain straight from the text, with no tree
// between, by ledgerplain's rules (convert/plain_maker.h): an object a
// struct, keys as field names (the last member of a repeated key kept), an
// array joined by the rule for arrays of Plain values (core/plain_arrays.h).
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_PLAIN_STATE_H
#define LEDGERKIT_READER_PLAIN_STATE_H

#include <octave/oct.h>
#include <octave/oct-map.h>
#include <octave/lo-ieee.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/options.h"
#include "core/plain_arrays.h"
#include "core/tree.h"
#include "reader/field_names.h"
#include "reader/kept_state.h"

namespace ledger
{
  // A member or element is a small record until its container is done: the
  // scalars hold their number, the rest a place on one of the stacks.  The
  // keys and the layouts of objects outlive the read: the next read of the
  // same module starts with them (plain_builder, below).  An
  // object keeps its field values on the value stack until its container
  // takes them (a struct array takes them without a struct per element), and
  // an array of numbers its doubles on the number stack (a matrix of rows is
  // made without a column per row).
  class plain_state
  {
  public:
    // The kinds an element can be are the rule's for arrays (element_kind),
    // in its order; a column of numbers is an array to it.
    enum kind : unsigned char
    {
      k_double, k_null, k_bool, k_int64, k_uint64, k_text, k_object, k_array,
      k_numbers, k_key, k_none
    };

    struct layout;

    struct value
    {
      kind k = k_none;
      union
      {
        double d;
        int64_t i;
        uint64_t u;
      };
      // k_text, k_array: the value's place on VALS; k_object: its first
      // field's; k_numbers: its first double's on NUMS; k_key: the key's id.
      std::size_t slot = 0;
      std::size_t count = 0;          // k_numbers: how many
      const layout *shape = nullptr;  // k_object

      value () : d (0) { }
    };

    struct mark
    {
      std::size_t items, vals, nums;
    };

    // The fields of the struct of an object whose keys, by id, are KEYS.
    struct layout
    {
      octave_fields fields;
      std::vector<int> ids;                  // the object's keys, by id
      std::vector<int> names;                // each field's key name, by id
      std::vector<std::size_t> last;         // the last member of each field
      // The struct its objects are filled in and copied from: the copy is
      // the one allocation per object.  Made on first use; emptied after
      // each read, so that it holds no value of the caller's.
      mutable octave_scalar_map map;
      mutable bool filled = false;
    };

    explicit plain_state (const settings& options)
      : valid_names (options.valid_name), style (options.replacement),
        prefix (options.prefix)
    {
      // Room for a small text at once, not by doubling from one.
      items.reserve (16);
      vals.reserve (16);
    }

    plain_state (const plain_state&) = delete;
    plain_state& operator = (const plain_state&) = delete;

    // Before a read with OPTIONS: the keys stay unless their field names
    // would be made otherwise.
    void begin (const settings& options)
    {
      if (options.valid_name == valid_names && options.replacement == style
          && options.prefix == prefix)
        return;
      forget_keys ();
      valid_names = options.valid_name;
      style = options.replacement;
      prefix = options.prefix;
    }

    // After a read, however it ended: the stacks empty, no value of the
    // read held but its short texts (at most 4096 of 32 bytes) and keys
    // (at most 4096 of 64 bytes), and what grew past a small document's
    // needs released.
    void tidy ()
    {
      items.clear ();
      vals.clear ();
      nums.clear ();
      fresh.clear ();
      for (const layout *l : filled)
        {
          for (octave_idx_type j = 0; j < l->map.nfields (); j++)
            l->map.contents (j) = octave_value ();
          l->filled = false;
        }
      filled.clear ();
      texts_seen.next_text ();
      numbers_read = 0;
      if (keys.size () > keys_kept || layouts.size () > layouts_kept
          || long_keys)
        forget_keys ();
      // The scratch texts of a long key or a large object go too.
      if (looked_up.capacity () > 4096)
        std::string ().swap (looked_up);
      if (ids_text.capacity () > 4096)
        std::string ().swap (ids_text);
      release_grown (ids);
      release_grown (items);
      release_grown (vals);
      release_grown (nums);
      release_grown (fresh);
    }

    value text (const char *bytes, std::size_t n)
    {
      value v;
      v.k = k_text;
      v.slot = vals.size ();
      if (n == 0)
        vals.push_back (shared (s_text));
      else
        vals.push_back (texts_seen.get (bytes, n, row_dims));
      return v;
    }

    // A key by its id: one per distinct text in the call.
    value key (std::string_view name)
    {
      value v;
      v.k = k_key;
      // Objects of one kind repeat their keys in one order: the key that
      // followed the last one before is tried first.
      const std::size_t guess = last_key < keys.size () ? keys[last_key].next
                                                         : no_key;
      if (guess != no_key && keys[guess].text == name)
        v.slot = guess;
      else
        {
          v.slot = find_key (name);
          if (v.slot == no_key)
            v.slot = add_key (name);
          if (last_key < keys.size ())
            keys[last_key].next = v.slot;
        }
      last_key = v.slot;
      return v;
    }

    value boolean (bool b)
    {
      value v;
      v.k = k_bool;
      v.i = b;
      return v;
    }
    value real (double d)
    {
      value v;
      v.k = k_double;
      v.d = d;
      return v;
    }
    value int64 (int64_t i)
    {
      value v;
      v.k = k_int64;
      v.i = i;
      return v;
    }
    value uint64 (uint64_t u)
    {
      value v;
      v.k = k_uint64;
      v.u = u;
      return v;
    }
    value null ()
    {
      value v;
      v.k = k_null;
      return v;
    }
    value empty_array ()
    {
      value v;
      v.k = k_array;
      v.slot = vals.size ();
      vals.push_back (shared (s_empty));
      return v;
    }
    value empty_object () { return object (open ()); }

    mark open () const { return mark { items.size (), vals.size (),
                                       nums.size () }; }
    void push (value&& v) { items.push_back (v); }
    void drop (const mark& base)
    {
      items.resize (base.items);
      vals.resize (base.vals);
      nums.resize (base.nums);
    }

    // The keys and values on the stack from BASE, interleaved: a struct of
    // the fields in the order of their first key, each the last member's.
    value object (const mark& base)
    {
      const std::size_t n = (items.size () - base.items) / 2;
      ids.resize (n);
      for (std::size_t m = 0; m < n; m++)
        ids[m] = static_cast<int> (items[base.items + 2 * m].slot);
      const layout& l = layout_of ();
      const std::size_t nf = l.last.size ();
      fresh.clear ();
      for (std::size_t j = 0; j < nf; j++)
        fresh.push_back (take (items[base.items + 2 * l.last[j] + 1]));
      drop (base);
      value v;
      v.k = k_object;
      v.slot = vals.size ();
      v.shape = &l;
      for (octave_value& x : fresh)
        vals.push_back (std::move (x));
      fresh.clear ();
      return v;
    }

    // An array: joined by the rule for arrays of Plain values.
    value array (const mark& base)
    {
      const std::size_t n = items.size () - base.items;
      const value *e = items.data () + base.items;
      element_kinds seen = 0;
      for (std::size_t i = 0; i < n; i++)
        seen |= kind_bit (e[i].k);
      value v;
      v.k = k_array;
      octave_value out;
      const joined_as how = how_joined (seen, [&]
                                        { return same_fields (e, n); });
      if (how == joined_as::reals)
        {
          // The elements are all scalars: nothing of theirs is on NUMS.
          v.k = k_numbers;
          v.slot = nums.size ();
          v.count = n;
          for (std::size_t i = 0; i < n; i++)
            nums.push_back (e[i].k == k_null ? lo_ieee_nan_value () : e[i].d);
          items.resize (base.items);
          return v;
        }
      switch (how)
        {
        case joined_as::reals:
          break;
        case joined_as::logicals:
          out = column_of<boolNDArray> (n, [&] (octave_idx_type i)
                                        { return e[i].i != 0; });
          break;
        case joined_as::int64s:
          out = column_of<int64NDArray> (n, [&] (octave_idx_type i)
                                         { return octave_int64 (e[i].i); });
          break;
        case joined_as::uint64s:
          out = column_of<uint64NDArray> (n, [&] (octave_idx_type i)
                                          { return octave_uint64 (e[i].u); });
          break;
        case joined_as::records:
          out = records (e, n);
          break;
        case joined_as::arrays:
          out = arrays (e, n);
          break;
        case joined_as::cells:
          out = mixed (base);
          break;
        }
      drop (base);
      v.slot = vals.size ();
      vals.push_back (std::move (out));
      return v;
    }

    // The values of JSON Lines from BASE, as a column.
    value lines (const mark& base)
    {
      octave_value out = mixed (base);
      drop (base);
      value v;
      v.k = k_array;
      v.slot = vals.size ();
      vals.push_back (std::move (out));
      return v;
    }

    // The host value of a result; the stacks are left empty.
    octave_value result (value& v)
    {
      if (v.k == k_none)
        return octave_value ();
      octave_value out = take (v);
      items.clear ();
      vals.clear ();
      nums.clear ();
      return out;
    }

  private:
    std::vector<value> items;

    // The kind K as the rule for arrays sees it.
    static element_kinds kind_bit (kind k)
    {
      return element_bit (static_cast<element_kind> (
        k == k_numbers ? k_array : k));
    }
    static_assert (k_double == int (element_kind::real)
                   && k_null == int (element_kind::null)
                   && k_bool == int (element_kind::logical)
                   && k_int64 == int (element_kind::int64)
                   && k_uint64 == int (element_kind::uint64)
                   && k_text == int (element_kind::text)
                   && k_object == int (element_kind::object)
                   && k_array == int (element_kind::array),
                   "the kinds of elements are the rule's");
    std::vector<octave_value> vals;
    std::vector<double> nums;
    std::vector<octave_value> fresh;

    // What is kept from one read to the next: the keys and layouts of a few
    // kinds of documents, their short texts, stacks of a small document's
    // size (release_grown).
    static constexpr std::size_t keys_kept = 4096;
    static constexpr std::size_t key_bytes_kept = 64;
    static constexpr std::size_t layouts_kept = 512;
    // A key longer than that was met: the keys go after the read.
    bool long_keys = false;

    // The keys and layouts gone with their memory: a read of many keys
    // leaves no tables of its size behind.
    void forget_keys ()
    {
      std::vector<key_info> ().swap (keys);
      std::unordered_map<std::string, std::size_t> ().swap (key_ids);
      std::unordered_map<std::string, int> ().swap (names_seen);
      last_key = no_key;
      std::vector<std::unique_ptr<layout>> ().swap (layouts);
      std::unordered_map<std::string, const layout *> ().swap (layout_ids);
      last_layout = nullptr;
      filled.clear ();
      long_keys = false;
    }

    // Values are copy-on-write: one [], one '', one true and one false serve
    // the call, each made on first use.
    enum shared_kind { s_empty, s_text, s_true, s_false, s_count };
    octave_value shared_values[s_count];

    const octave_value& shared (shared_kind which)
    {
      octave_value& x = shared_values[which];
      if (x.is_undefined ())
        switch (which)
          {
          case s_empty: x = Matrix (); break;
          case s_text: x = octave_value (std::string (), '\''); break;
          case s_true: x = octave_value (true); break;
          default: x = octave_value (false); break;
          }
      return x;
    }

    // Short texts: repeated words, codes and names share one value.
    shared_texts texts_seen { longest_word };

    static constexpr int small_count = 16;
    std::vector<octave_value> small_numbers;
    std::size_t numbers_read = 0;

    // The keys of the call by id: the text, the field name made of it with
    // makeValidName, the id of that name (keys that make the same name share
    // it; the key's own id without makeValidName), and the key that last
    // followed it.  A few keys are found by a look at each; past that, by a
    // table of their texts.
    static constexpr std::size_t no_key = static_cast<std::size_t> (-1);
    static constexpr std::size_t keys_looked_at = 16;
    struct key_info
    {
      std::string text;
      std::string field;
      int name;
      std::size_t next;
    };
    std::vector<key_info> keys;
    std::size_t last_key = no_key;
    std::unordered_map<std::string, std::size_t> key_ids;
    std::unordered_map<std::string, int> names_seen;
    std::string looked_up;
    dim_vector row_dims { 1, 1 };
    bool valid_names;
    int style;
    std::string prefix;

    // The layouts of the call's objects, each by the ids of its keys in
    // order: the last one met, a look at each of the first few, then a table.
    static constexpr std::size_t layouts_looked_at = 8;
    std::vector<int> ids;
    std::vector<std::unique_ptr<layout>> layouts;
    std::unordered_map<std::string, const layout *> layout_ids;
    std::string ids_text;
    const layout *last_layout = nullptr;
    // The layouts whose struct holds values of this read.
    std::vector<const layout *> filled;

    std::size_t find_key (std::string_view name)
    {
      if (keys.size () <= keys_looked_at)
        {
          for (std::size_t i = 0; i < keys.size (); i++)
            if (keys[i].text == name)
              return i;
          return no_key;
        }
      looked_up.assign (name.data (), name.size ());
      auto hit = key_ids.find (looked_up);
      return hit == key_ids.end () ? no_key : hit->second;
    }

    std::size_t add_key (std::string_view name)
    {
      const std::size_t id = keys.size ();
      std::string text (name);
      // The field name first: makeValidName may be the user's and fail,
      // and the key must then not be kept without it.
      std::string field = valid_names ? valid_field_name (text, style, prefix)
                                      : std::string ();
      if (keys.empty ())
        keys.reserve (8);
      if (text.size () > key_bytes_kept)
        long_keys = true;
      keys.push_back (key_info { std::move (text), std::move (field),
                                 static_cast<int> (id), no_key });
      key_info& k = keys.back ();
      if (valid_names)
        k.name = name_id (k.field);
      if (keys.size () > keys_looked_at)
        {
          if (key_ids.empty ())
            for (std::size_t i = 0; i + 1 < keys.size (); i++)
              key_ids.emplace (keys[i].text, i);
          key_ids.emplace (k.text, id);
        }
      return id;
    }

    // The field name of the key ID.
    const std::string& field_of (int id) const
    {
      return valid_names ? keys[id].field : keys[id].text;
    }

    int name_id (const std::string& name)
    {
      auto hit = names_seen.find (name);
      if (hit != names_seen.end ())
        return hit->second;
      const int id = names_seen.size ();
      names_seen.emplace (name, id);
      return id;
    }

    const layout *find_layout ()
    {
      if (layouts.size () <= layouts_looked_at)
        {
          for (const auto& l : layouts)
            if (l->ids == ids)
              return l.get ();
          return nullptr;
        }
      ids_text.assign (reinterpret_cast<const char *> (ids.data ()),
                       ids.size () * sizeof (int));
      auto hit = layout_ids.find (ids_text);
      return hit == layout_ids.end () ? nullptr : hit->second;
    }

    static std::string ids_key (const std::vector<int>& v)
    {
      return std::string (reinterpret_cast<const char *> (v.data ()),
                          v.size () * sizeof (int));
    }

    const layout& layout_of ()
    {
      if (last_layout && last_layout->ids == ids)
        return *last_layout;
      const layout *found = find_layout ();
      if (! found)
        {
          std::unique_ptr<layout> l (new layout ());
          l->ids = ids;
          for (std::size_t m = 0; m < ids.size (); m++)
            {
              const std::size_t j = l->fields.getfield (field_of (ids[m]));
              if (j == l->last.size ())
                {
                  l->last.push_back (m);
                  l->names.push_back (keys[ids[m]].name);
                }
              else
                l->last[j] = m;
            }
          found = l.get ();
          layouts.push_back (std::move (l));
          if (layouts.size () > layouts_looked_at)
            {
              if (layout_ids.empty ())
                for (const auto& k : layouts)
                  layout_ids.emplace (ids_key (k->ids), k.get ());
              else
                layout_ids.emplace (ids_key (found->ids), found);
            }
        }
      last_layout = found;
      return *found;
    }

    // The host value of V, taken off the stacks (which its container
    // releases).
    octave_value take (value& v)
    {
      switch (v.k)
        {
        case k_double:
          {
            // Counts and flags: the small whole numbers, one value each,
            // past the first few numbers of a text.
            if (v.d >= 0 && v.d < small_count && ! std::signbit (v.d)
                && v.d == static_cast<int> (v.d) && numbers_read++ >= 16)
              {
                if (small_numbers.empty ())
                  small_numbers.resize (small_count);
                octave_value& x = small_numbers[static_cast<int> (v.d)];
                if (x.is_undefined ())
                  x = octave_value (v.d);
                return x;
              }
            return octave_value (v.d);
          }
        case k_null:
          return shared (s_empty);
        case k_bool:
          return shared (v.i ? s_true : s_false);
        case k_int64:
          return octave_value (octave_int64 (v.i));
        case k_uint64:
          return octave_value (octave_uint64 (v.u));
        case k_numbers:
          {
            NDArray a (dim_vector (v.count, 1));
            std::copy (nums.begin () + v.slot, nums.begin () + v.slot + v.count,
                       a.fortran_vec ());
            return octave_value (a);
          }
        case k_object:
          {
            const layout& l = *v.shape;
            if (l.map.nfields () != l.fields.nfields ())
              l.map = octave_scalar_map (l.fields);
            if (! l.filled)
              {
                l.filled = true;
                filled.push_back (&l);
              }
            octave_scalar_map& m = l.map;
            const std::size_t nf = l.last.size ();
            for (std::size_t j = 0; j < nf; j++)
              m.contents (j) = std::move (vals[v.slot + j]);
            return octave_value (m);
          }
        default:
          return std::move (vals[v.slot]);
        }
    }

    // Objects with the same field names in the same order.
    static bool same_fields (const value *e, std::size_t n)
    {
      for (std::size_t i = 1; i < n; i++)
        if (e[i].shape != e[0].shape && e[i].shape->names != e[0].shape->names)
          return false;
      return true;
    }

    octave_value records (const value *e, std::size_t n)
    {
      return records_of (e[0].shape->fields, n,
                         [&] (octave_idx_type i, octave_idx_type j)
                         -> octave_value&&
                         { return std::move (vals[e[i].slot + j]); });
    }

    octave_value mixed (const mark& base)
    {
      const std::size_t n = items.size () - base.items;
      Cell c (dim_vector (n, 1));
      for (std::size_t i = 0; i < n; i++)
        c.xelem (i) = take (items[base.items + i]);
      return octave_value (c);
    }

    // An array of arrays: rows of numbers of one length make a matrix at
    // once; otherwise the arrays are made and joined as ledgerplain joins
    // them.
    octave_value arrays (const value *e, std::size_t n)
    {
      const std::size_t m = e[0].count;
      bool rows = m > 0;
      for (std::size_t i = 0; rows && i < n; i++)
        rows = e[i].k == k_numbers && e[i].count == m;
      if (rows)
        return matrix_of_rows (n, m,
                               [&] (octave_idx_type i)
                               { return nums.data () + e[i].slot; },
                               [] (const double *row, octave_idx_type k)
                               { return row[k]; });
      fresh.clear ();
      for (std::size_t i = 0; i < n; i++)
        fresh.push_back (take (items[items.size () - n + i]));
      octave_value out = join_arrays (fresh, 0, n);
      fresh.clear ();
      return out;
    }
  };
}

#endif
