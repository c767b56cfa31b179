// Help texts that more than one function gives: the tree's form and the
// options of the grammar, in texinfo, each written once and put into the
// functions' help where they stand.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_CORE_HELP_TEXTS_H
#define LEDGERKIT_CORE_HELP_TEXTS_H

// The form of a tree, as an itemized list.
#define LEDGER_HELP_TREE_FORM \
  "@itemize\n" \
  "@item an object is a scalar structure with the two fields @qcode{keys} and\n" \
  "@qcode{values}, column cell arrays holding the member names and their\n" \
  "values in the order of the text; members with the same name are all kept;\n" \
  "\n" \
  "@item an array is a column cell array, empty for @code{[]};\n" \
  "\n" \
  "@item text is a character row;\n" \
  "\n" \
  "@item a number is a @code{double}, or an @code{int64} or @code{uint64}\n" \
  "for an integer beyond 2^53 that one of them holds exactly;\n" \
  "\n" \
  "@item @code{true} and @code{false} are logical scalars;\n" \
  "\n" \
  "@item @code{null} is a 0-by-0 structure array with no fields.\n" \
  "@end itemize\n"

// The options that widen the grammar, and Integers: items of a @table.
#define LEDGER_HELP_GRAMMAR_OPTIONS \
  "@item @qcode{\"Comments\"}\n" \
  "Allow @code{//} line comments and @code{/* */} block comments.\n" \
  "\n" \
  "@item @qcode{\"TrailingCommas\"}\n" \
  "Allow a comma after the last member of an object or array.\n" \
  "\n" \
  "@item @qcode{\"InfNaN\"}\n" \
  "Allow the numbers @code{NaN}, @code{Infinity}, @code{-Infinity},\n" \
  "@code{Inf} and @code{-Inf}.\n" \
  "\n" \
  "@item @qcode{\"Integers\"}\n" \
  "Read an integer literal (no fraction, no exponent) as an @code{int64}\n" \
  "when @code{int64} holds it, as a @code{uint64} above that, so that it is\n" \
  "written back without @code{.0}: @code{8080} stays @code{8080}.  @code{-0}\n" \
  "stays the double @code{-0}; an integer beyond @code{uint64} is a double\n" \
  "as without the option.  Without it, every number is a double but for\n" \
  "integer literals beyond 2^53.\n"

#endif
