// ledgerquery: the values a JSONPath query selects in a tree, with their
// JSON Pointers and normalized paths.  The grammar is in query/parser.h,
// the walk in query/evaluator.h.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <octave/oct.h>
#include <octave/quit.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/tree_maker.h"
#include "query/cache.h"
#include "query/evaluator.h"

// Checks for exactly two arguments, turns the first into a tree, gets the compiled query from the
// cache (so the query is parsed only on a miss), and runs the evaluator over the tree. The
// evaluator gives back nodes, each holding a value and a location. Values are always returned.
// JSON Pointers and normalized paths are built only when a second or third output is requested,
// and both are rendered by the same evaluator from each node's location. Every output is an n-by-1
// cell, so an empty selection gives 0-by-1 cells. The pointer and path loops check for interrupts
// as they go.
DEFUN_DLD (ledgerquery, args, nargout,
  "-*- texinfo -*-\n"
  "@deftypefn  {} {@var{values} =} ledgerquery (@var{tree}, @var{query})\n"
  "@deftypefnx {} {[@var{values}, @var{pointers}, @var{paths}] =} ledgerquery (@var{tree}, @var{query})\n"
  "Select the values of a JSON tree that the JSONPath query @var{query}\n"
  "names.\n"
  "\n"
  "@var{values} is an n-by-1 cell array of the selected values, each a\n"
  "tree, in the order the query gives them; @var{pointers} the JSON\n"
  "Pointer of each (what @code{ledgerget} and @code{ledgerset} take) and\n"
  "@var{paths} its normalized path, such as @qcode{\"$['store']['book'][0]\"}.\n"
  "@var{tree} may also be an ordinary value; it is first made a tree as\n"
  "@code{ledgertree} makes it.\n"
  "\n"
  "A query starts at the root @code{$} and goes on by segments:\n"
  "@code{.name} or @code{['name']} a member, @code{[0]} and @code{[-1]} an\n"
  "element from the start or the end, @code{[1:5:2]} a slice, @code{*} all\n"
  "members or elements, @code{[?@var{expr}]} those for which a filter\n"
  "holds, several selectors as in @code{[0, 'a']}; @code{..} before a\n"
  "segment applies it to the value and everything it holds.  Filters\n"
  "compare (@code{== != < <= > >=}), combine (@code{&& || !} and\n"
  "parentheses) and test for existence (@code{[?@@.isbn]}); @code{@@} is the\n"
  "value tested.  The functions @code{length}, @code{count}, @code{match},\n"
  "@code{search} and @code{value} are known; @code{match} and @code{search}\n"
  "take interoperable regular expressions (I-Regexp, with @code{\\p@{L@}}\n"
  "and the other Unicode categories).  Of a key given twice, a name\n"
  "selects the last member, as @code{ledgerget} reads it; @code{*} gives\n"
  "every member.\n"
  "\n"
  "A malformed query raises an error with the identifier\n"
  "@qcode{\"ledgerkit:query\"} that names the column of the fault and shows\n"
  "the query with a caret under it.  The last few queries are kept\n"
  "compiled, so asking the same query of many trees parses it once.\n"
  "\n"
  "@example\n"
  "@group\n"
  "t = ledgerdecode ('@{\"book\": [@{\"title\": \"A\", \"price\": 8@}, @{\"title\": \"B\", \"price\": 23@}]@}');\n"
  "[v, p, q] = ledgerquery (t, \"$.book[?@@.price < 10].title\")\n"
  "  @result{} v = @{ \"A\" @}\n"
  "  @result{} p = @{ \"/book/0/title\" @}\n"
  "  @result{} q = @{ \"$['book'][0]['title']\" @}\n"
  "@end group\n"
  "@end example\n"
  "\n"
  "@seealso{ledgerget, ledgerset, ledgerdecode, ledgertree}\n"
  "@end deftypefn")
{
  static const char *const who = "ledgerquery";
  // print_usage raises an error, so past this point both args(0) and args(1) exist.
  if (args.length () != 2)
    print_usage ();
  // The query text is read before the tree is converted, so when both arguments are bad, the fault
  // reported is the one about QUERY.
  const std::string query_text = ledger::text_argument (who, "QUERY", args(1));
  const octave_value tree = ledger::to_tree (args(0), who);
  // Holding a shared_ptr keeps the compiled query alive for this whole call, whatever the cache
  // later does with its own entry.
  const std::shared_ptr<const ledger::query::compiled> q
    = ledger::query::cached_query (query_text, who);

  // The evaluator is kept after run() because pointer() and normalized_path() are asked of it
  // below, with each node's location.
  ledger::query::evaluator ev (*q, tree, who);
  const std::vector<ledger::query::node> found = ev.run ();
  const octave_idx_type n = found.size ();
  Cell values (dim_vector (n, 1));
  for (octave_idx_type i = 0; i < n; i++)
    values(i) = found[i].value;
  // nargout is clamped to 1..3: with nargout 0 one output is still made for ans, and with nargout
  // 5 only three are made.
  octave_value_list out (std::max (1, std::min (nargout, 3)));
  out(0) = values;
  if (nargout > 1)
    {
      Cell pointers (dim_vector (n, 1));
      for (octave_idx_type i = 0; i < n; i++)
        {
          // With i + 1 taken modulo quit_every, the poll happens at i = quit_every-1,
          // 2*quit_every-1 and so on, so a list shorter than quit_every is never interrupted.
          if ((i + 1) % ledger::quit_every == 0)
            octave_quit ();
          // The '\'' argument makes each pointer a single-quoted char row, the same kind of string
          // that ledgerget and ledgerset are shown taking.
          pointers(i) = octave_value (ev.pointer (found[i].loc), '\'');
        }
      out(1) = pointers;
    }
  if (nargout > 2)
    {
      Cell paths (dim_vector (n, 1));
      for (octave_idx_type i = 0; i < n; i++)
        {
          if ((i + 1) % ledger::quit_every == 0)
            octave_quit ();
          paths(i) = octave_value (ev.normalized_path (found[i].loc), '\'');
        }
      out(2) = paths;
    }
  return out;
}

#if 0
%!demo
%! ## The titles of the cheap books, where they are and how to reach them.
%! t = ledgerdecode (['{"store": {"book": [' ...
%!   '{"title": "Sayings", "price": 8.95}, {"title": "Sword", "price": 12.99}, ' ...
%!   '{"title": "Moby Dick", "price": 8.99}]}}']);
%! [titles, pointers, paths] = ledgerquery (t, "$.store.book[?@.price < 10].title")
%! ledgerget (t, pointers{2})

%!shared t
%! t = ledgerdecode ('{"a": [1, {"b": "x"}, [true, null]], "d": 1, "d": 2}');

%!test
%! [v, p, q] = ledgerquery (t, "$.a[1].b");
%! assert (v, {"x"});
%! assert (p, {"/a/1/b"});
%! assert (q, {"$['a'][1]['b']"});
%! ## Nothing selected: three 0-by-1 cells.
%! [v, p, q] = ledgerquery (t, "$.none");
%! assert (size (v), [0 1]);
%! assert (size (p), [0 1]);
%! assert (size (q), [0 1]);

%!test
%! ## A key given twice: a name gives the last member, the wildcard each.
%! assert (ledgerquery (t, "$.d"), {2});
%! [v, p] = ledgerquery (t, "$.*");
%! assert (v(2:3), {1; 2});
%! assert (p(2:3), {"/d"; "/d"});

%!test
%! ## An ordinary value is queried as ledgertree lays it out.
%! s = struct ("n", {1, 2, 3});
%! assert (ledgerquery (s, "$[?@.n > 1].n"), {2; 3});
%! assert (ledgerquery (struct ("m", [1 2; 3 4]), "$.m[1][0]"), {3});

%!error <Invalid call to ledgerquery> ledgerquery (1)
%!error <ledgerquery: QUERY must be a character row, not double> ledgerquery (1, 2)
%!error <ledgerquery: QUERY must be a character row, not a 2x1 char array> ledgerquery (1, ["$"; "$"])
%!error <ledgerquery: a query starts with '\$' at column 1> ledgerquery (1, "")
%!error <ledgerquery: .* cannot be written as JSON> ledgerquery ({@sin}, "$")
#endif
