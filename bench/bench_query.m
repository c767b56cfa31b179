## -*- texinfo -*-
## @deftypefn {ledgerkit} {} bench_query (@var{runs}, @var{only}, @var{make_mixed}, @var{target})
## Time @code{ledgerquery} with a filter over the records of the mixed
## document of 100 MB (@var{make_mixed} (bytes) makes it), for
## @code{bench}: @code{ledgerquery (@var{tree}, "$[?@@.score > 500 &&
## @@.active == true]")} against @code{cellfun} over the records with the
## same test written by hand, best of @var{runs}.  The results must be the
## same records.  @var{only} keeps it when it matches
## @qcode{"mixed-100MB.json"}; @var{target} prints a targets line.
## @end deftypefn

function bench_query (runs, only, make_mixed, target)

  printf ("\nqueries (ledgerquery):\n");
  if (exist ("ledgerquery") != 3 || exist ("__ledgerscan__") != 3)
    printf ("NOTE: a module is missing (make builds them): no query timed.\n");
    return;
  endif
  if (! (isempty (only) || ! isempty (regexp ("mixed-100MB.json", only, "once"))))
    return;
  endif

  tree = ledgerdecode (make_mixed (100e6));
  query = "$[?@.score > 500 && @.active == true]";
  t = best_times (runs, @() ledgerquery (tree, query),
                  @() tree(cellfun (@by_hand, tree)));
  same = isequal (ledgerquery (tree, query), tree(cellfun (@by_hand, tree)));
  printf ("%-52s %9.0f %9.0f ms %5.2f  (%d records, same records: %d)\n",
          "mixed-100MB.json: filter / cellfun by hand", 1e3 * t, t(1) / t(2),
          numel (tree), same);
  target ("ledgerquery filter / cellfun by hand, mixed-100MB.json", "<= 0.5",
          t(1) / t(2), 0.5, same);

endfunction

## The filter's test: the last member of each name, numbers by value, and
## only true equal to true.
function ok = by_hand (r)
  k = r.keys;
  v = r.values;
  s = find (strcmp (k, "score"), 1, "last");
  a = find (strcmp (k, "active"), 1, "last");
  ok = ! isempty (s) && ! isempty (a) && isnumeric (v{s}) && v{s} > 500 ...
       && islogical (v{a}) && v{a};
endfunction
