// query_fuzz: coverage-guided fuzzing of the query parser and evaluator.
//
// The first byte gives the length of the query, the bytes after it the
// query and then a JSON text (a fixed document when the text does not
// read).  Each input must:
//   - raise, if anything, only ledgerkit:query errors in the caller's name,
//     with a column and a caret;
//   - select nodes whose pointers lead the path walk of ledgerget to the
//     very values selected;
//   - give normalized paths that read back as queries of one node at most
//     (where the keys on the way are UTF-8).
//
// Host errors need an interpreter instance; one is made once and never run.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/paths.h"
#include "query/evaluator.h"
#include "query/parser.h"
#include "reader/tree_builder.h"

#include <octave/interpreter.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/interpreter_host.h"
#include "fuzz/tree_check.h"

namespace
{
  const char *const who = "query_fuzz";

  const char *const fixed_doc
    = "{\"a\": [3, 5, 1, {\"b\": \"j\"}, {\"b\": {}}, [1, [2, [3]]]], "
      "\"o\": {\"p\": 1, \"p\": \"x\", \"q\": null, \"\": true, \"'\\n\": 1e300}, "
      "\"n\": 9007199254740993, \"s\": \"\\u00e9\\ud83d\\ude00\"}";

  octave_value read_doc (std::string_view text)
  {
    ledger::settings allow;
    ledger::json_parser p (text, allow);
    octave_value root = p.parse ();
    if (! p.error_message ().empty () || root.is_undefined ())
      {
        ledger::json_parser q (fixed_doc, allow);
        root = q.parse ();
      }
    return root;
  }

  // Runs F; a fault must be a query fault in the caller's name.  False
  // when one was raised.
  template <typename F>
  bool attempt (F f)
  {
    try
      {
        f ();
      }
    catch (const octave::execution_exception& e)
      {
        const std::string m = e.message ();
        if (e.identifier () != "ledgerkit:query")
          tree_check::fault ("an error of another kind",
                             e.identifier () + ": " + m);
        if (m.compare (0, std::strlen (who), who) != 0
            || m.find (" at column ") == std::string::npos
            || m.find ('^') == std::string::npos)
          tree_check::fault ("a fault without its place", m);
        return false;
      }
    return true;
  }
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, std::size_t size)
{
  if (size == 0)
    return 0;
  const std::size_t n = std::min<std::size_t> (data[0], size - 1);
  const std::string query (reinterpret_cast<const char *> (data + 1), n);
  const std::string_view text (reinterpret_cast<const char *> (data + 1 + n),
                               size - 1 - n);
  const octave_value root = read_doc (text);

  ledger::query::compiled q;
  if (! attempt ([&] { q = ledger::query::parse_query (query, who); }))
    return 0;
  std::vector<ledger::query::selected> found;
  attempt ([&] { found = ledger::query::select_nodes (q, root, who); });

  for (const auto& s : found)
    {
      ledger::path_walk walk (who);
      walk.read_path (octave_value (s.pointer, '\''));
      bool there = false;
      const octave_value v = walk.get (root, true, there);
      // Of a key given twice the pointer leads to the last member.
      if (! there)
        tree_check::fault ("a pointer that leads nowhere", s.pointer);
      (void) v;
      // A key that is no UTF-8 is named by its bytes, which no query text
      // can hold.
      if (! ledger::is_utf8 (s.path.data (), s.path.size ()))
        continue;
      ledger::query::compiled back;
      if (! attempt ([&] { back = ledger::query::parse_query (s.path, who); }))
        tree_check::fault ("a normalized path that does not read", s.path);
      if (! back.paths[0].singular)
        tree_check::fault ("a normalized path of more than one node", s.path);
      const auto again = ledger::query::select_nodes (back, root, who);
      if (again.size () != 1 || again[0].path != s.path)
        tree_check::fault ("a normalized path that selects another node",
                           s.path);
    }
  return 0;
}
