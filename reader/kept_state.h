// What a reading module keeps from one read to the next: the short texts
// it has made, and a state of the builder's own lent to each read, with
// the stacks' memory.  Shared by the builders of trees and of Plain values.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_KEPT_STATE_H
#define LEDGERKIT_READER_KEPT_STATE_H

#include <octave/oct.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/byte_source.h"
#include "core/options.h"
#include "core/tree.h"

namespace ledger
{
  // A text value as a character row; a long one is copied a stretch at a
  // time, looking at Ctrl-C between.  DIMS is the caller's 1-by-something
  // scratch, which saves the making of one per text.  Static: each module
  // has its own copy, which the compiler is freer to fold into its callers.
  static octave_value
  char_row (const char *bytes, std::size_t n, dim_vector& dims)
  {
    if (n == 0)
      return octave_value (std::string (), '\'');
    dims(1) = n;
    const charNDArray row = chars_of_size (dims, [=] (char *to)
      {
        for (std::size_t done = 0; done < n; done += bytes_per_check)
          {
            if (done)
              octave_quit ();
            std::memcpy (to + done, bytes + done,
                         std::min (bytes_per_check, n - done));
          }
      });
    return octave_value (row, '\'');
  }

  // The longest text value shared as a word or a code (a key is shared up
  // to twice as long).
  constexpr std::size_t longest_word = 32;

  // One host value per distinct short text: repeated keys, words and codes
  // share it (values are copy-on-write), within a read and from read to
  // read.
  class shared_texts
  {
  public:
    explicit shared_texts (std::size_t longest_shared)
      : longest (longest_shared) { }

    // The text of the N BYTES; DIMS as for char_row.
    octave_value get (const char *bytes, std::size_t n, dim_vector& dims)
    {
      if (n > longest)
        return char_row (bytes, n, dims);
      looked_up.assign (bytes, n);
      auto hit = seen.find (looked_up);
      if (hit != seen.end ())
        return hit->second;
      octave_value row = char_row (bytes, n, dims);
      if (seen.size () < limit)
        seen.emplace (looked_up, row);
      return row;
    }

    // For the next text: the texts seen are kept unless the table is full.
    void next_text ()
    {
      if (seen.size () >= limit)
        seen.clear ();
    }

  private:
    static constexpr std::size_t limit = 4096;
    const std::size_t longest;
    std::string looked_up;
    std::unordered_map<std::string, octave_value> seen;
  };

  // The state that one read of a module leaves to its next, lent to the
  // builder of each read; a read within a read (a makeValidName of the
  // user's may read JSON itself) gets one of its own.  STATE has begin,
  // called with each read's options, and tidy, called after each read
  // however it ended.
  template <typename state_type>
  struct kept_state
  {
    state_type *state = nullptr;
    bool in_use = false;
  };

  // One per module (static: each module has its own, never one shared by
  // all the modules loaded).  Never freed: no value of the interpreter's is
  // released after the interpreter has ended.
  template <typename state_type>
  static kept_state<state_type>&
  kept_of ()
  {
    static kept_state<state_type> kept;
    return kept;
  }

  template <typename state_type>
  class lent
  {
  public:
    explicit lent (const settings& options)
    {
      kept_state<state_type>& kept = kept_of<state_type> ();
      if (kept.in_use)
        {
          state = new state_type (options);
          return;
        }
      if (! kept.state)
        kept.state = new state_type (options);
      state = kept.state;
      state->begin (options);
      kept.in_use = true;
    }

    ~lent ()
    {
      kept_state<state_type>& kept = kept_of<state_type> ();
      if (state != kept.state)
        {
          delete state;
          return;
        }
      state->tidy ();
      kept.in_use = false;
    }

    lent (const lent&) = delete;
    lent& operator = (const lent&) = delete;

    state_type *operator -> () const { return state; }

  private:
    state_type *state;
  };

  // A kept state's stack, emptied after a read, keeps its memory for the
  // next unless a large document grew it past a small one's needs.
  template <typename T>
  void
  release_grown (std::vector<T>& stack)
  {
    constexpr std::size_t stack_kept = 1 << 16;
    if (stack.capacity () > stack_kept)
      {
        std::vector<T> ().swap (stack);
        stack.reserve (16);
      }
  }
}

#endif
