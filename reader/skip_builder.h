// The builder that makes nothing: the grammar checks the text exactly as a
// whole read does (same options, same faults and places) while strings are
// passed over a word at a time, numbers checked and not converted, and
// containers counted, not built.  skip_parser is that check of a text.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_SKIP_BUILDER_H
#define LEDGERKIT_READER_SKIP_BUILDER_H

#include <octave/oct.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/options.h"
#include "reader/grammar.h"

namespace ledger
{
  class skip_builder
  {
  public:
    // Nothing is made: a value is only whether there was one.
    using value = bool;
    using mark = std::size_t;

    explicit skip_builder (const settings&) { }

    static bool skipping () { return true; }
    static value skipped () { return true; }

    static value text (const char *, std::size_t) { return true; }
    static value key (std::string_view) { return true; }
    static value boolean (bool) { return true; }
    static value null () { return true; }
    static value real (double) { return true; }
    static value int64 (int64_t) { return true; }
    static value uint64 (uint64_t) { return true; }
    static value empty_array () { return true; }
    static value empty_object () { return true; }

    // The members of the containers open, counted.
    mark open () const { return members; }
    void push (value&&) { members++; }
    value array (mark base) { members = base; return true; }
    value object (mark base) { members = base; return true; }
    value lines (mark base) { members = base; return true; }
    void drop (mark base) { members = base; }

    // True when the text held a value and no fault.
    static octave_value result (const value& v) { return octave_value (v); }

  private:
    std::size_t members = 0;
  };

  // The check of a text that keeps nothing.
  using skip_parser = basic_parser<skip_builder>;
}

#endif
