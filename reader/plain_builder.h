// What the grammar builds for "Plain": the ordinary values of ledgerplain
// straight from the text, with no tree between, in the state that the
// module's last read left (reader/plain_state.h).
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_PLAIN_BUILDER_H
#define LEDGERKIT_READER_PLAIN_BUILDER_H

#include <octave/oct.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/options.h"
#include "reader/grammar.h"
#include "reader/kept_state.h"
#include "reader/plain_state.h"

namespace ledger
{
  // What the grammar builds with: the state that the module's last read
  // left.
  class plain_builder
  {
  public:
    using value = plain_state::value;
    using mark = plain_state::mark;

    explicit plain_builder (const settings& options) : state (options) { }

    value text (const char *bytes, std::size_t n)
    {
      return state->text (bytes, n);
    }
    value key (std::string_view name) { return state->key (name); }
    value boolean (bool b) { return state->boolean (b); }
    value real (double d) { return state->real (d); }
    value int64 (int64_t i) { return state->int64 (i); }
    value uint64 (uint64_t u) { return state->uint64 (u); }
    value null () { return state->null (); }
    value empty_array () { return state->empty_array (); }
    value empty_object () { return state->empty_object (); }
    mark open () const { return state->open (); }
    void push (value&& v) { state->push (std::move (v)); }
    void drop (const mark& base) { state->drop (base); }
    value object (const mark& base) { return state->object (base); }
    value array (const mark& base) { return state->array (base); }
    value lines (const mark& base) { return state->lines (base); }
    octave_value result (value& v) { return state->result (v); }

  private:
    lent<plain_state> state;
  };

  // The reader of ordinary values.
  using plain_parser = basic_parser<plain_builder>;
}

#endif
