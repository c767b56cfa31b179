## -*- texinfo -*-
## @deftypefn {ledgerkit} {} bench_keep (@var{datadir}, @var{work}, @var{runs}, @var{bigruns}, @var{only}, @var{make_mixed})
## Time @code{saveledger} with @qcode{"Keep"}, one value changed, against
## @code{saveledger} of the same tree without it, for @code{bench}: on
## canada, citm_catalog and twitter in @var{datadir} (best of @var{runs}),
## the mixed document of 100 MB (@var{make_mixed} (bytes), best of
## @var{bigruns}; @var{only} keeps it when it matches
## @qcode{"mixed-100MB.json"}) and per call on a commented configuration of
## about 1 KB.  Each Keep call changes one value of the file in
## @var{work}: the calls take turns between the tree with the value
## changed and the tree as it was.  Prints the times, their ratios and
## the targets.
## @end deftypefn

function bench_keep (datadir, work, runs, bigruns, only, make_mixed)

  printf ("\nediting a file with \"Keep\", one value changed, against writing it anew:\n");
  printf ("%-44s %12s %12s %7s\n", "what", "Keep", "without", "ratio");
  f = fullfile (work, "bench-keep.json");
  g = fullfile (work, "bench-keep-new.json");
  results = {};

  docs = {};
  for name = {"canada", "citm_catalog", "twitter"}
    path = fullfile (datadir, [name{1} ".json"]);
    if (! isempty (datadir) && exist (path, "file"))
      docs(end+1,:) = {name{1}, fileread(path), runs};
    endif
  endfor
  if (isempty (only) || ! isempty (regexp ("mixed-100MB.json", only, "once")))
    text = make_mixed (100e6);
    docs(end+1,:) = {"mixed-100MB", text, bigruns};
  endif
  for i = 1:rows (docs)
    text = docs{i,2};
    tree = ledgerdecode (text);
    trees = {changed(tree), tree};
    put_file (f, text);
    toggle (f, trees);
    t = 1e3 * best_times (docs{i,3}, @() toggle (), @() saveledger (trees{1}, g));
    r = show ([docs{i,1} " (ms)"], t(1), t(2));
    results(end+1,:) = {docs{i,1}, 1.5, r};
    clear text tree trees;
  endfor

  ## Per call: a configuration of about 1 KB with comments.
  text = config ();
  tree = ledgerdecode (text, "Comments", true);
  trees = {changed(tree), tree};
  put_file (f, text);
  toggle (f, trees);
  n = 2000;
  t = inf (1, 2);
  for r = 1:runs
    t0 = tic (); for k = 1:n, toggle (); endfor; t(1) = min (t(1), toc (t0));
    t0 = tic (); for k = 1:n, saveledger (trees{1}, g); endfor; t(2) = min (t(2), toc (t0));
  endfor
  t = t / n * 1e6;
  r = show (sprintf ("per call, %d-byte configuration (us)", numel (text)),
            t(1), t(2));
  results(end+1,:) = {"per call", 2, r};
  [~] = unlink (f);
  [~] = unlink (g);

  printf ("\ntargets of \"Keep\" (ratios of best times, this run):\n");
  printf ("%-52s %-8s %-9s %s\n", "target", "limit", "measured", "result");
  for i = 1:rows (results)
    result = "NOT MET";
    if (results{i,3} <= results{i,2})
      result = "met";
    endif
    printf ("%-52s %-8s %-9.2f %s\n", sprintf ("Keep %s vs without", results{i,1}),
            sprintf ("<= %.1f", results{i,2}), results{i,3}, result);
  endfor

endfunction

## One Keep write of the file set up by toggle (FILE, TREES): the trees
## take turns, so that every call changes one value of the file.
function toggle (file, trees)
  persistent f t k;
  if (nargin > 0)
    f = file;
    t = trees;
    k = 0;
    return;
  endif
  k = mod (k, 2) + 1;
  saveledger (t{k}, f, "Keep", true);
endfunction

## TREE with one value changed, found by going down the middle.
function tree = changed (tree)
  path = {};
  v = tree;
  while (true)
    if (iscell (v) && numel (v) > 0)
      i = ceil (numel (v) / 2);
      path{end+1} = {"values", i};
      v = v{i};
    elseif (isstruct (v) && isfield (v, "keys") && numel (v.keys) > 0)
      i = ceil (numel (v.keys) / 2);
      path{end+1} = {"keys", i};
      v = v.values{i};
    else
      break;
    endif
  endwhile
  if (ischar (v))
    v = [v "x"];
  elseif (isnumeric (v))
    v = v + 1;
  else
    v = 0;
  endif
  tree = put (tree, path, v);
endfunction

function tree = put (tree, path, v)
  if (isempty (path))
    tree = v;
  elseif (strcmp (path{1}{1}, "values") && iscell (tree))
    tree{path{1}{2}} = put (tree{path{1}{2}}, path(2:end), v);
  else
    tree.values{path{1}{2}} = put (tree.values{path{1}{2}}, path(2:end), v);
  endif
endfunction

function r = show (what, a, b)
  r = a / b;
  printf ("%-44s %12.3f %12.3f %7.2f\n", what, a, b, r);
endfunction

## A configuration of about 1 KB as people write them: comments, blank
## lines, two-space indentation.
function text = config ()
  lines = {"{"
           "  // acquisition settings, edited by hand"
           "  \"RepetitionTime\": 2,"
           "  \"EchoTime\": 0.030,"
           "  \"SliceTiming\": [0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5],"
           "  \"TaskName\": \"rest\","
           "  \"Manufacturer\": \"Siemens\",   /* scanner */"
           "  \"FlipAngle\": 90,"
           ""
           "  // the session"
           "  \"Session\": {"
           "    \"id\": \"ses-01\","
           "    \"date\": \"2026-12-13\","
           "    \"operator\": \"A. Person\","
           "    \"notes\": \"caf\\u00e9, rest then task\","
           "    \"runs\": [1, 2, 3, 4]"
           "  },"
           "  \"Channels\": ["
           "    {\"name\": \"Fz\", \"type\": \"EEG\", \"units\": \"uV\"},"
           "    {\"name\": \"Cz\", \"type\": \"EEG\", \"units\": \"uV\"},"
           "    {\"name\": \"Pz\", \"type\": \"EEG\", \"units\": \"uV\"},"
           "    {\"name\": \"Oz\", \"type\": \"EEG\", \"units\": \"uV\"}"
           "  ],"
           "  \"SamplingFrequency\": 1000,"
           "  \"PowerLineFrequency\": 50,"
           "  \"SoftwareFilters\": {\"highpass\": 0.1, \"lowpass\": 100},"
           "  \"Extra\": 1e3,"
           "  \"Note\": \"kept under version control\""
           "}"};
  text = [strjoin(lines', "\n") "\n"];
endfunction
