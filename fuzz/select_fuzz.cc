// select_fuzz: coverage-guided fuzzing of the selective read against the
// whole read followed by the query.
//
// Byte 0 of an input holds the options (bit 0 comments, bit 1 trailing
// commas, bit 2 NaN and the infinities, bit 3 JSON Lines, bit 4 Integers),
// byte 1 the length of the query, the bytes after it the query and then the
// JSON text.  For each input:
//   - the check that makes nothing and the selective read give the whole
//     read's fault, with the same message and place, or none;
//   - on a text that reads, the query over the selective read's tree gives
//     the nodes it gives over the whole tree: the same normalized paths in
//     the same order, and the same values.
//
// Query faults need an interpreter instance; one is made once, never run.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "query/evaluator.h"
#include "query/parser.h"
#include "reader/select_builder.h"
#include "reader/select_plan.h"
#include "reader/skip_builder.h"
#include "reader/tree_builder.h"

#include <octave/interpreter.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/interpreter_host.h"
#include "fuzz/tree_check.h"

namespace
{
  const char *const who = "select_fuzz";

  // The same tree: kinds, sizes, keys and every leaf, from a stack.
  bool same_tree (const octave_value& a, const octave_value& b)
  {
    std::vector<std::pair<octave_value, octave_value>> todo { { a, b } };
    while (! todo.empty ())
      {
        const auto [x, y] = todo.back ();
        todo.pop_back ();
        if (x.class_name () != y.class_name () || x.dims () != y.dims ())
          return false;
        if (x.iscell ())
          {
            const Cell cx = x.cell_value (), cy = y.cell_value ();
            for (octave_idx_type i = 0; i < cx.numel (); i++)
              todo.emplace_back (cx(i), cy(i));
          }
        else if (x.isstruct ())
          {
            if (x.numel () == 0)
              continue;
            const octave_scalar_map mx = x.scalar_map_value ();
            const octave_scalar_map my = y.scalar_map_value ();
            todo.emplace_back (mx.contents ("keys"), my.contents ("keys"));
            todo.emplace_back (mx.contents ("values"), my.contents ("values"));
          }
        else if (x.is_string ())
          {
            if (x.string_value () != y.string_value ())
              return false;
          }
        else if (x.is_int64_type () || x.is_uint64_type () || x.islogical ())
          {
            if (! x.is_equal (y))
              return false;
          }
        else if (! tree_check::same_double (x.double_value (),
                                            y.double_value ()))
          return false;
      }
    return true;
  }

  template <typename parser_type>
  octave_value read (parser_type& p, bool lines)
  {
    auto v = lines ? p.lines () : p.parse ();
    return p.result (v);
  }
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, std::size_t size)
{
  if (size < 2)
    return 0;
  ledger::settings allow;
  allow.comments = data[0] & 1;
  allow.commas = data[0] & 2;
  allow.infnan = data[0] & 4;
  allow.lines = data[0] & 8;
  allow.integers = data[0] & 16;
  const std::size_t n = std::min<std::size_t> (data[1], size - 2);
  const std::string query (reinterpret_cast<const char *> (data + 2), n);
  const std::string_view text (reinterpret_cast<const char *> (data + 2 + n),
                               size - 2 - n);

  ledger::json_parser whole (text, allow);
  const octave_value tree = read (whole, allow.lines);
  ledger::skip_parser check (text, allow);
  read (check, allow.lines);
  if (check.error_message () != whole.error_message ()
      || check.error_line () != whole.error_line ()
      || check.error_column () != whole.error_column ())
    tree_check::fault ("the check's fault is not the read's",
                       check.error_message () + " against "
                       + whole.error_message ());

  ledger::query::compiled q;
  try
    {
      q = ledger::query::parse_query (query, who);
    }
  catch (const octave::execution_exception&)
    {
      return 0;
    }
  const ledger::select_plan plan (q);
  ledger::select_parser some (text, allow);
  some.builder_used ().start (&plan);
  const octave_value pruned = read (some, allow.lines);
  if (some.error_message () != whole.error_message ()
      || some.error_line () != whole.error_line ()
      || some.error_column () != whole.error_column ())
    tree_check::fault ("the selective read's fault is not the read's",
                       some.error_message () + " against "
                       + whole.error_message ());
  if (! whole.error_message ().empty ())
    return 0;

  std::vector<ledger::query::selected> want, got;
  try
    {
      want = ledger::query::select_nodes (q, tree, who);
    }
  catch (const octave::execution_exception&)
    {
      // A fault of the query's evaluation (a pattern): the same must come.
      try
        {
          ledger::query::select_nodes (q, pruned, who);
        }
      catch (const octave::execution_exception&)
        {
          return 0;
        }
      tree_check::fault ("a query that fails on the whole tree only", query);
    }
  got = ledger::query::select_nodes (q, pruned, who);
  if (got.size () != want.size ())
    tree_check::fault ("another number of nodes selected", query);
  for (std::size_t i = 0; i < got.size (); i++)
    if (got[i].path != want[i].path
        || ! same_tree (got[i].value, want[i].value))
      tree_check::fault ("another node selected", query + " at "
                                                   + want[i].path);
  return 0;
}
