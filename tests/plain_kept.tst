## What the Plain reading modules keep from one read to the next: a key
## whose field name could not be made is not kept, and a long key is not
## kept at all.

%!function write_text (file, text)
%!  fid = fopen (file, "w");
%!  fputs (fid, text);
%!  fclose (fid);
%!endfunction

%!function kb = resident_kb ()
%!  kb = str2double (regexp (fileread ("/proc/self/status"),
%!                           'VmRSS:\s*(\d+)', "tokens", "once"){1});
%!endfunction

%!test
%! ## A makeValidName of the user's that fails, or gives back no name, leaves
%! ## nothing half made: the next read asks it again, in every module.
%! d = tempname ();
%! mkdir (d);
%! mkdir (fullfile (d, "+matlab"));
%! mkdir (fullfile (d, "+matlab", "+lang"));
%! write_text (fullfile (d, "+matlab", "+lang", "makeValidName.m"), ...
%!   ["function n = makeValidName (n, varargin)\n" ...
%!    "  switch (getappdata (0, 'ledger_names'))\n" ...
%!    "    case 'fail', error ('test:names', 'names refused');\n" ...
%!    "    case 'none', n = [];\n" ...
%!    "    otherwise, n = ['k_' regexprep(n, '\\W', '_')];\n" ...
%!    "  end\n" ...
%!    "end\n"]);
%! f = fullfile (d, "doc.json");
%! write_text (f, '{"ok":1,"a b":2}');
%! readers = {@(key) ledgerdecode (sprintf ('{"ok":1,"%s":2}', key), "Plain", true, "makeValidName", true)
%!            @(key) loadledger (f, "Plain", true, "makeValidName", true)};
%! addpath (d);
%! unwind_protect
%!   for i = 1:numel (readers)
%!     key = "a b";
%!     cases = {"fail", "test:names"; "none", "ledgerkit:parse"};
%!     for c = 1:rows (cases)
%!       setappdata (0, "ledger_names", cases{c,1});
%!       try
%!         readers{i} (key);
%!         error ("no error was raised");
%!       catch err
%!         assert (err.identifier, cases{c,2});
%!       end_try_catch
%!     endfor
%!     setappdata (0, "ledger_names", "make");
%!     assert (readers{i} (key), struct ("ok", 1, "k_a_b", 2));
%!   endfor
%! unwind_protect_cleanup
%!   rmpath (d);
%!   rmappdata (0, "ledger_names");
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!testif ; exist ("/proc/self/status", "file") && isempty (strfind (getenv ("LD_PRELOAD"), "asan"))
%! ## One read of a 20 MB key keeps nothing of its size once its value is
%! ## gone; short keys are read as before.
%! key = repmat ("k", 1, 2e7);
%! text = ['{"' key '":1}'];
%! x = ledgerdecode ('{"a":1}', "Plain", true);
%! before = resident_kb ();
%! x = ledgerdecode (text, "Plain", true);
%! assert (fieldnames (x), {key});
%! clear x;
%! kept = resident_kb () - before;
%! assert (kept < 10000, sprintf ("%d kB kept", kept));
%! assert (ledgerdecode ('{"a":1,"b-c":2}', "Plain", true, "makeValidName", true), struct ("a", 1, "b_c", 2));
