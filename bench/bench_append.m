## Copyright (C) 2026 ledgerkit developers
##
## This file is part of ledgerkit, free software under the GNU General
## Public License, version 3 or later; see the file COPYING.

## -*- texinfo -*-
## @deftypefn {ledgerkit} {} bench_append (@var{work})
## Appends under the file's lock, in the folder @var{work}: a batch of
## 10,000 log records added to a file against the same records written as a
## new file, and single records appended one call at a time (each call
## takes the lock, looks at the file's last byte, writes and forces the
## file to disk).  Prints the times; the files are removed afterwards.
## @end deftypefn

function bench_append (work)

  printf ("\nappending JSON Lines under the file's lock\n");
  if (exist ("saveledger") != 3 || exist ("ledgerdecode") != 3)
    printf ("NOTE: saveledger or ledgerdecode is missing: not measured.\n");
    return;
  endif
  recs = ledgerdecode (strjoin (log_records (10000, 3), "\n"), "Lines", true);
  f = fullfile (work, "append.jsonl");
  g = fullfile (work, "replace.jsonl");
  unwind_protect
    saveledger (recs, f, "Lines", true);
    mb = dir (f).bytes / 2^20;
    t = best_times (5, @() saveledger (recs, g, "Lines", true),
                    @() saveledger (recs, f, "Lines", true, "Append", true));
    printf ("%-60s %8.1f ms  (%.1f MB/s)\n", "10,000 records (saveledger, a new file)", t(1) * 1e3, mb / t(1));
    printf ("%-60s %8.1f ms  (%.2fx)\n", "the same records appended (\"Append\")", t(2) * 1e3, t(2) / t(1));
    one = recs(1);
    n = 200;
    t0 = tic ();
    for i = 1:n
      saveledger (one, f, "Lines", true, "Append", true);
    endfor
    printf ("%-60s %8.2f ms\n", sprintf ("one record appended, each of %d calls", n), toc (t0) / n * 1e3);
  unwind_protect_cleanup
    remove (f);
    remove (g);
  end_unwind_protect

endfunction

function remove (file)
  if (exist (file, "file"))
    delete (file);
  endif
endfunction
