## -*- texinfo -*-
## @deftypefn {ledgerkit} {} bench_patch (@var{datadir}, @var{runs}, @var{bigruns}, @var{only}, @var{make_mixed}, @var{target})
## Time ledgerdiff and ledgerpatch, for @code{bench}.
##
## On every @file{*.json} of @var{datadir} and the mixed document of 10 MB:
## @code{ledgerdiff} of the document's tree and a copy read again with one
## value changed, and of the tree and @code{ledgerset} of it (which shares
## everything off the changed path), each against reading the document.
## Then on the mixed document of 100 MB (@var{make_mixed} (bytes) makes
## it) one @qcode{"replace"} operation by @code{ledgerpatch} against
## @code{ledgerset} of the same path.  Where the test module
## @code{__ledgertouch__} is built, a bare walk over both trees that reads
## every value and checks and compares nothing is timed after a read as
## the diff is: the floor of any walk over the two trees.  @var{only} keeps the documents
## whose names match it; @var{target} prints a targets line.
## @end deftypefn

function bench_patch (datadir, runs, bigruns, only, make_mixed, target)

  printf ("\npatches (ledgerdiff, ledgerpatch):\n");
  if (exist ("__ledgerpatch__") != 3 || exist ("__ledgerscan__") != 3)
    printf ("NOTE: a module is missing (make builds them): no patches timed.\n");
    return;
  endif

  docs = {};
  if (! isempty (datadir))
    files = dir (fullfile (datadir, "*.json"));
    docs = cellfun (@(f) {f, fullfile(datadir, f)}, sort ({files.name}),
                    "uniformoutput", false);
  endif
  docs{end+1} = {"mixed-10MB.json", 10e6};
  keep = @(name) isempty (only) || ! isempty (regexp (name, only, "once"));
  docs = docs(cellfun (@(d) keep (d{1}), docs));

  touch = exist ("__ledgertouch__") == 3;
  if (! touch)
    printf ("NOTE: __ledgertouch__ is missing (make test-modules): no bare walk timed.\n");
  endif
  printf ("%-18s | %9s | %9s %6s | %9s %6s | %9s %6s | %s\n", "document",
          "decode ms", "diff ms", "ratio", "shared", "ratio", "walk ms",
          "ratio", "value changed");
  printf ("%s\n", repmat ("-", 1, 108));
  ratio = struct ();
  for i = 1:numel (docs)
    [name, src] = docs{i}{:};
    if (ischar (src))
      text = fileread (src);
    else
      text = make_mixed (src);
    endif
    a = ledgerdecode (text);
    path = last_leaf (a);
    b = ledgerset (ledgerdecode (text), path, "changed");
    s = ledgerset (a, path, "changed");
    assert (numel (ledgerdiff (a, b)), 1);
    ## The bare walk, too, follows a read: the trees are as far from the
    ## caches as they are for the diff.
    f = {@() ledgerdecode(text), @() ledgerdiff(a, b), @() ledgerdiff(a, s)};
    if (touch)
      f(end+1:end+2) = {@() ledgerdecode(text), @() __ledgertouch__(a, b)};
    endif
    t = [best_times(runs, f{:}), NaN(1, 2)];
    printf ("%-18s | %9.2f | %9.2f %6.3f | %9.4f %6.4f | %9.2f %6.3f | %s\n",
            name, 1e3 * t(1), 1e3 * t(2), t(2) / t(1), 1e3 * t(3),
            t(3) / t(1), 1e3 * t(5), t(5) / t(1), path);
    ratio.(strtok (name, ".-")) = t(2) / t(1);
    clear text a b s;
  endfor

  if (keep ("mixed-100MB.json"))
    tree = ledgerdecode (make_mixed (100e6));
    path = sprintf ("/%d/geo/lat", floor (numel (tree) / 2));
    op = {struct("op", "replace", "path", path, "value", 1)};
    t = best_times (bigruns, @() ledgerpatch (tree, op),
                    @() ledgerset (tree, path, 1));
    printf ("\nmixed-100MB.json: ledgerpatch of one replace at %s %.2f ms, ledgerset %.2f ms, ratio %.2f\n",
            path, 1e3 * t(1), 1e3 * t(2), t(1) / t(2));
    ratio.patch = t(1) / t(2);
    clear tree;
  endif

  printf ("\ndiff: ledgerdiff (a, b) / ledgerdecode (text), b read again with one value changed\n");
  printf ("shared: ledgerdiff (a, ledgerset (a, path, value)) / ledgerdecode (text)\n");
  printf ("walk: __ledgertouch__ (a, b), a bare walk over both trees, after a read / ledgerdecode (text)\n");
  printf ("\ntargets (ratios of best times, this run):\n");
  for doc = {"canada", "citm_catalog", "twitter", "mixed"}
    v = NaN;
    if (isfield (ratio, doc{1}))
      v = ratio.(doc{1});
    endif
    target (sprintf ("ledgerdiff of %s, one value changed", doc{1}),
            "<= 0.2", v, 0.2);
  endfor
  v = NaN;
  if (isfield (ratio, "patch"))
    v = ratio.patch;
  endif
  target ("ledgerpatch of one operation / ledgerset, 100 MB", "<= 1.5", v, 1.5);

endfunction

## The pointer of the last leaf reached by always taking the last member.
function p = last_leaf (t)
  p = "";
  for depth = 1:100
    if (iscell (t) && numel (t) > 0)
      p = sprintf ("%s/%d", p, numel (t) - 1);
      t = t{end};
    elseif (isstruct (t) && isfield (t, "keys") && numel (t.keys) > 0)
      k = strrep (strrep (t.keys{end}, "~", "~0"), "/", "~1");
      p = [p "/" k];
      t = t.values{end};
    else
      return;
    endif
  endfor
endfunction
