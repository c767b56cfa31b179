// The compiled form of a query: what the parser (query/parser.h) makes of
// the query text and what the evaluator (query/evaluator.h) walks.  Plain
// data, no behaviour: a query is a list of segments, each a list of
// selectors; filter expressions are nodes in one flat list that refer to
// one another, and to the queries inside them, by position.
//
//   $.store.book[?@.price < 10].title
//   query 0 (from the root):  child [name "store"], child [name "book"],
//                             child [filter: expr 2], child [name "title"]
//   query 1 (from @):         child [name "price"]
//   expr 0: query 1 (a value, singular)   expr 1: literal 10
//   expr 2: comparison lt (0, 1)
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_QUERY_COMPILED_H
#define LEDGERKIT_QUERY_COMPILED_H

#include <octave/oct.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ledger
{
  namespace query
  {
    // The greatest and least integer a query may hold (an index, a slice
    // bound or step, a number literal that is an integer): what a double
    // holds exactly, as I-JSON asks.
    constexpr std::int64_t max_integer = (std::int64_t (1) << 53) - 1;
    constexpr std::int64_t min_integer = -max_integer;

    // The deepest nesting of filters, parentheses, negations and function
    // arguments in one query; deeper queries are refused, since the parser
    // and the filter's evaluation recurse on it.
    constexpr int max_nesting = 64;

    enum class selector_kind
    {
      name,      // one member by its name
      wildcard,  // every member or element, in order
      index,     // one element by position; negative counts from the end
      slice,     // elements start:end:step
      filter     // the members or elements for which an expression holds
    };

    struct selector
    {
      selector_kind kind = selector_kind::wildcard;
      std::string name;          // name: the member's name, UTF-8
      std::int64_t index = 0;    // index
      // slice: a bound not given is absent (the default for the step's
      // sign); the step defaults to 1 and may be negative or 0.
      bool has_start = false;
      bool has_end = false;
      std::int64_t start = 0;
      std::int64_t end = 0;
      std::int64_t step = 1;
      int filter = -1;           // filter: its expression in compiled::exprs
      std::size_t column = 0;    // where it starts: a byte offset in text
    };

    struct segment
    {
      bool descendant = false;   // ".." : the node and all it holds
      std::vector<selector> selectors;
    };

    // A query from the root ($) or, inside a filter, from the node the
    // filter tests (@).
    struct path
    {
      bool from_current = false;
      std::vector<segment> segments;
      // True when it can give at most one node: only names and indices,
      // no descendant segment, one selector each.
      bool singular = true;
      std::size_t column = 0;    // where it starts: a byte offset in text
    };

    enum class expr_kind
    {
      logical_or,    // args: two or more operands
      logical_and,   // args: two or more operands
      logical_not,   // args: one operand
      comparison,    // args: left, right; op
      test,          // a query or function that is true when it gives
                     // nodes (or LogicalTrue): args: one operand
      call,          // a function: fn, args
      literal,       // value
      query          // a query: path (a value where singular, else nodes)
    };

    enum class compare_op { eq, ne, lt, le, gt, ge };

    enum class function_id { length, count, match, search, value };

    // The types of a function's arguments and results.
    enum class value_type { value, logical, nodes };

    struct expr
    {
      expr_kind kind = expr_kind::literal;
      std::vector<int> args;          // operands, positions in exprs
      compare_op op = compare_op::eq;
      function_id fn = function_id::length;
      // literal: a string (char row, UTF-8), a number (double; an integer
      // beyond 2^53 as int64), true or false (logical), null (0x0 struct).
      octave_value value;
      int path = -1;                  // query: position in compiled::paths
      // match and search with a literal pattern: its translated form,
      // checked once at compile time; empty when the pattern is computed.
      std::string regex;
      bool has_regex = false;
      std::size_t column = 0;         // where it starts: a byte offset
    };

    struct compiled
    {
      std::string text;               // the query as given
      std::vector<path> paths;        // paths[0] is the query itself
      std::vector<expr> exprs;
    };
  }
}

#endif
