## -*- texinfo -*-
## @deftypefn {ledgerkit} {} bench_stream_ends (@var{work})
## The cost of a stream's read call, in the folder @var{work}: 100,000 short
## JSON Lines records read in batches of 1, 100 and 10,000, as the file is
## when opened and with @qcode{"Follow"} (each read looks at whether the
## file shrank or was replaced).  Prints the CPU time per read call and per
## record, the best of three rounds, against @code{loadledger (file,
## "Lines", true)}.  The file is removed afterwards.
## @end deftypefn

function bench_stream_ends (work)

  printf ("\nstream reads: 100,000 short records in batches\n");
  if (exist ("__ledgerstream__") != 3)
    printf ("NOTE: stream/__ledgerstream__.oct is missing: not measured.\n");
    return;
  endif
  n = 100000;
  f = fullfile (work, "stream_ends.jsonl");
  put_file (f, sprintf ("{\"i\":%d,\"s\":\"abc\"}\n", 1:n));
  unwind_protect
    t_load = inf;
    for round = 1:3
      c0 = cputime ();
      x = loadledger (f, "Lines", true);
      clear x;
      t_load = min (t_load, cputime () - c0);
    endfor
    printf ("  loadledger whole:      %8.3f s, %6.2f us a record\n", ...
            t_load, 1e6 * t_load / n);
    for follow = [false, true]
      for batch = [1, 100, 10000]
        t = inf;
        for round = 1:3
          c0 = cputime ();
          s = ledgerstream (f, "Follow", follow);
          k = 0;
          while (! done (s))
            k += numel (read (s, batch));
          endwhile
          close (s);
          t = min (t, cputime () - c0);
        endfor
        if (k != n)
          printf ("  FAULT: %d records read of %d\n", k, n);
        endif
        calls = ceil (n / batch);
        printf ("  Follow %d, batches of %5d: %8.3f s, %6.2f us a read, %6.2f us a record\n", ...
                follow, batch, t, 1e6 * t / calls, 1e6 * t / n);
      endfor
    endfor
  unwind_protect_cleanup
    delete (f);
  end_unwind_protect

endfunction
