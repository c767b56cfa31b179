## -*- texinfo -*-
## @deftypefn {ledgerkit} {} bench_select (@var{datadir}, @var{work}, @var{runs}, @var{target})
## Time reads with @qcode{"Select"}, for @code{bench}: one value near the
## end of canada, citm_catalog and twitter (where @var{datadir} holds them)
## against the tree read of the same text, with its MB/s and the speed of
## @code{memchr} over the same bytes as the ceiling; and a JSON Lines file
## of log records in @var{work} through @code{ledgerstream} with
## @code{"$[*]['ts','level']"} and @qcode{"Plain"} against the whole Plain
## stream.  Best of @var{runs}; the results are checked against
## @code{ledgerquery} of the whole read.  @var{target} prints a targets line.
## @end deftypefn

function bench_select (datadir, work, runs, target)

  printf ("\nselective reads (\"Select\"):\n");
  if (exist ("ledgerquery") != 3 || exist ("ledgerdecode") != 3)
    printf ("NOTE: a module is missing (make builds them): not measured.\n");
    return;
  endif
  has_memchr = exist ("__ledgeroracle__") == 3;

  docs = {"canada.json", "$.features[0].geometry.coordinates[479][5275][0]";
          "citm_catalog.json", "$.venueNames.PLEYEL_PLEYEL";
          "twitter.json", "$.search_metadata.count"};
  for i = 1:rows (docs)
    file = fullfile (datadir, docs{i, 1});
    if (isempty (datadir) || ! exist (file, "file"))
      continue;
    endif
    text = fileread (file);
    q = docs{i, 2};
    same = isequal (ledgerdecode (text, "Select", q),
                    ledgerquery (ledgerdecode (text), q));
    t = best_times (runs, @() ledgerdecode (text), @() ledgerdecode (text, "Select", q));
    mb = numel (text) / 2^20;
    ceiling = NaN;
    if (has_memchr)
      ceiling = mb / __ledgeroracle__ ("memchr", text, runs);
    endif
    printf ("%-52s %9.2f %9.2f ms %5.2f  %6.0f MB/s (memchr %6.0f MB/s), same: %d\n",
            [docs{i, 1} ": tree read / Select " q], 1e3 * t, t(2) / t(1),
            mb / t(2), ceiling, same);
    target (["Select one value / tree read, " docs{i, 1}], "<= 0.15",
            t(2) / t(1), 0.15, same);
    target (["Select one value, MB/s, " docs{i, 1}], ">= 600", mb / t(2), 600);
  endfor

  ## JSON Lines through the stream: 200,000 records of log lines (25 MB),
  ## smaller than the gigabyte a full run would take, which the shared
  ## machine cannot spare; the ratio is what the target is about.
  ## LEDGER_BENCH_SELECT_MB sets another size (1024 for the gigabyte).
  recs = log_records (20000, 7);
  chunk = [strjoin(regexprep (recs, '^\{"id"', '{"ts":1,"level":"info","id"'), "\n") "\n"];
  file = fullfile (work, "select.jsonl");
  reps = 10;
  want_mb = str2double (getenv ("LEDGER_BENCH_SELECT_MB"));
  if (want_mb > 0)
    reps = max (1, round (want_mb * 2^20 / numel (chunk)));
  endif
  fid = fopen (file, "w");
  if (fid < 0)
    error ("bench: cannot write '%s'", file);
  endif
  for i = 1:reps
    fwrite (fid, chunk);
  endfor
  fclose (fid);
  mb = numel (chunk) * reps / 2^20;
  q = "$[*]['ts','level']";
  unwind_protect
    t = best_times (max (1, floor (runs / 2)), @() stream_all (file, {"Plain", true}),
                    @() stream_all (file, {"Plain", true, "Select", q}));
    got = stream_all (file, {"Plain", true, "Select", "$[0:5]['ts','level']"}, true);
    printf ("%-52s %9.0f %9.0f ms %5.2f  (%.0f MB)\n",
            "JSON Lines stream: Plain / Plain with Select", 1e3 * t, t(2) / t(1), mb);
    target ("ledgerstream Select ts, level / whole Plain stream", "<= 0.3",
            t(2) / t(1), 0.3, isequal (got, {1; "info"; 1; "info"; 1; "info"; 1; "info"; 1; "info"}));
  unwind_protect_cleanup
    delete (file);
  end_unwind_protect

endfunction

## Every batch of the file, 10,000 records at a time; the values kept
## and given back only with KEEP, so that a timed run holds one batch at
## a time, as a stream over a gigabyte must, and times the stream rather
## than the growing of one cell.
function out = stream_all (file, opts, keep = false)
  s = ledgerstream (file, opts{:});
  out = {};
  while (! done (s))
    v = read (s, 10000);
    if (! keep)
      continue;
    elseif (iscell (v))
      out = [out; v];
    else
      out = [out; num2cell(v)];
    endif
  endwhile
  close (s);
endfunction
