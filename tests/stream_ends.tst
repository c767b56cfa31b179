## How a stream ends: a file cut short or damaged at its end, a file that
## changes while it is read, one still being written (Follow), and reads
## from within a read.  loadledger with two outputs is the oracle: the same
## records and the same message.

%!function f = put (bytes, ext = ".jsonl")
%!  f = [tempname() ext];
%!  fid = fopen (f, "w");
%!  fwrite (fid, bytes, "uint8");
%!  fclose (fid);
%!endfunction
%!function put_over (f, bytes)
%!  fid = fopen (f, "w");
%!  fwrite (fid, bytes, "uint8");
%!  fclose (fid);
%!endfunction
%!function add (f, bytes)
%!  fid = fopen (f, "a");
%!  fwrite (fid, bytes, "uint8");
%!  fclose (fid);
%!endfunction
%!function b = bytes_of (f)
%!  fid = fopen (f, "r");
%!  b = fread (fid, [1, Inf], "uint8=>char");
%!  fclose (fid);
%!endfunction
## The gzip data of JSON Lines of RECS, one member for each cell of RECS.
%!function b = gzip_of (varargin)
%!  f = [tempname() ".jsonl.gz"];
%!  saveledger (varargin{1}, f, "Lines", true);
%!  for k = 2:nargin
%!    saveledger (varargin{k}, f, "Lines", true, "Append", true);
%!  endfor
%!  b = bytes_of (f);
%!  delete (f);
%!endfunction
## The README's loop in batches of N: every record, and every message, of
## a stream that must end within a few reads more than its records.
%!function [recs, msgs] = read_to_done (f, n, varargin)
%!  s = ledgerstream (f, varargin{:});
%!  recs = {};
%!  msgs = {};
%!  rounds = 0;
%!  while (! done (s))
%!    [r, m] = read (s, n);
%!    recs = [recs; r];
%!    if (! isempty (m))
%!      msgs{end+1} = m;
%!    endif
%!    rounds++;
%!    assert (rounds < 100, "the stream does not end");
%!  endwhile
%!  [r, m] = read (s, n);
%!  assert (isempty (r) && isempty (m));
%!  close (s);
%!endfunction

## A file whose end is a fault: the records before it, then the fault once
## with its place, then done; loadledger gives the same, or raises it.
## {bytes, identifier, words the message holds, options}
%!test
%! one = gzip_of ({1; 2; 3});
%! two = gzip_of ({1; 2}, {3});
%! cases = {
%!   "1\n{\"a\": [1",                  "ledgerkit:parse", "the last record is cut short: the text ends inside it at line 2, column 9.", {}
%!   "1\n2\n\"abc",                    "ledgerkit:parse", "cut short: the text ends inside it at line 3, column 5.", {"Plain", true}
%!   one(1:20),                        "ledgerkit:io",    "the gzip data is cut short at line ", {}
%!   one(1:end-5),                     "ledgerkit:io",    "no member of it is whole.", {}
%!   [one "{\"x\":1}\n"],              "ledgerkit:io",    sprintf("text follows the end of the gzip data, at byte %d of the file, after line 4, column 1 (byte 12 of the text).", numel (one)), {}
%!   [one char([0 0 0]) "7\n"],        "ledgerkit:io",    "text follows the end of the gzip data", {}
%!   two(1:end-5),                     "ledgerkit:io",    sprintf("its last whole member ends at byte %d of the file.", numel (gzip_of ({1; 2}))), {}
%! };
%! for i = 1:rows (cases)
%!   f = put (cases{i, 1});
%!   unwind_protect
%!     [want, err, where] = loadledger (f, "Lines", true, cases{i, 4}{:});
%!     assert (! isempty (strfind (err, cases{i, 3})), "case %d: %s", i, err);
%!     assert (strncmp (err, ["loadledger: " f ": "], numel (f) + 14));
%!     assert (numel (where), 2);
%!     for n = [1 2 1000]
%!       [got, msgs] = read_to_done (f, n, cases{i, 4}{:});
%!       assert (isequal (got, want), "case %d, batches of %d", i, n);
%!       assert (isequal (msgs, {strrep(err, "loadledger:", "ledgerstream:")}), "case %d", i);
%!     endfor
%!     try
%!       loadledger (f, "Lines", true, cases{i, 4}{:});
%!       error ("no error");
%!     catch e
%!       assert (e.identifier, cases{i, 2});
%!       assert (e.message, err);
%!     end_try_catch
%!     s = ledgerstream (f, cases{i, 4}{:});
%!     try
%!       read (s, 1000);
%!       error ("no error");
%!     catch e
%!       assert (e.identifier, cases{i, 2});
%!     end_try_catch
%!   unwind_protect_cleanup
%!     delete (f);
%!   end_unwind_protect
%! endfor

## A cut last member: its records before the cut, and the file cut back to
## where the message says the last whole member ends holds those of the
## whole members.  Members one after another, and zeros after the last,
## are one text with no fault.
%!test
%! first = gzip_of ({1; 2});
%! both = gzip_of ({1; 2}, {3; 4});
%! f = put (both(1:end-3));
%! unwind_protect
%!   [t, err] = loadledger (f, "Lines", true);
%!   at = str2double (regexp (err, "member ends at byte (\\d+)", "tokens", "once"){1});
%!   assert (at, numel (first));
%!   t = loadledger (put (both(1:at)), "Lines", true);
%!   assert (t, {1; 2});
%!   g = put ([both char(zeros (1, 7))]);
%!   [t, err] = loadledger (g, "Lines", true);
%!   assert (t, {1; 2; 3; 4});
%!   assert (err, "");
%!   assert (read_to_done (g, 3), {1; 2; 3; 4});
%!   delete (g);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## The other forms end the same way after a cut last value.
## {bytes, options, records}
%!test
%! cases = {
%!   "[1, 2, {\"a\"",     {"Array", true},  {1; 2}
%!   "1 [2]\n{\"a\": tr", {"Lines", false}, {1; {2}}
%! };
%! for i = 1:rows (cases)
%!   f = put (cases{i, 1}, ".json");
%!   unwind_protect
%!     [got, msgs] = read_to_done (f, 1, cases{i, 2}{:});
%!     assert (got, cases{i, 3});
%!     assert (numel (msgs), 1);
%!     assert (! isempty (strfind (msgs{1}, "cut short")), msgs{1});
%!   unwind_protect_cleanup
%!     delete (f);
%!   end_unwind_protect
%! endfor

## A stray closing bracket in a bad element of an array is passed over:
## the stream goes on after the comma, and ends.
%!test
%! f = put ("[1 \xFF{\"a\":]}, \"x\", null]", ".json");
%! unwind_protect
%!   [got, msgs] = read_to_done (f, 4, "Array", true, "Plain", true);
%!   assert (got, {1; "x"; []});
%!   assert (numel (msgs), 1);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## A stream reads the file as long as it was when opened: what is added
## later is not read, a file that shrinks or is replaced is a fault named
## so (and ends the stream), not old records then silence.
%!test
%! f = put (sprintf ("%d\n", 1:3000));
%! g = put ("5\n");
%! unwind_protect
%!   s = ledgerstream (f);
%!   add (f, "3001\n");
%!   r = read (s, 1e4);
%!   assert (numel (r), 3000);
%!   assert (done (s));
%!   for change = {@() put_over (f, "1\n2\n"), @() rename (g, f)}
%!     s = ledgerstream (f);
%!     assert (read (s, 10), num2cell ((1:10)'));
%!     change{1} ();
%!     try
%!       read (s, 1e6);
%!       error ("no error");
%!     catch e
%!       assert (e.identifier, "ledgerkit:io");
%!       assert (regexp (e.message, "has shrunk since it was opened|was replaced by another since it was opened"));
%!     end_try_catch
%!     [r, m] = read (s, 1e6);
%!     assert (r, cell (0, 1));
%!     assert (! isempty (strfind (m, "since it was opened")), m);
%!     assert (done (s));
%!     put_over (f, sprintf ("%d\n", 1:3000));
%!   endfor
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## A file opened by a relative name is the same file after a change of
## folder, even where the new folder has one of that name.
%!test
%! here = pwd ();
%! a = tempname ();
%! b = tempname ();
%! mkdir (a);
%! mkdir (b);
%! unwind_protect
%!   put_over (fullfile (a, "r.jsonl"), "1\n2\n");
%!   put_over (fullfile (b, "r.jsonl"), "3\n");
%!   cd (a);
%!   s = ledgerstream ("r.jsonl");
%!   assert (read (s, 1), {1});
%!   cd (b);
%!   [r, m] = read (s, 5);
%!   assert (r, {2});
%!   assert (m, "");
%!   assert (done (s));
%! unwind_protect_cleanup
%!   cd (here);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (a, "s");
%!   rmdir (b, "s");
%! end_unwind_protect

## Follow: a file still being written.  A last line without its line feed
## waits until it is whole, so a record is never given in two pieces and
## the lines stay right; done is true while nothing whole is left for now.
%!test
%! f = put ("1\n12");
%! unwind_protect
%!   s = ledgerstream (f, "Follow", true);
%!   [r, m] = read (s, 10);
%!   assert (r, {1});
%!   assert (m, "");
%!   assert (done (s));
%!   add (f, "34\n{\"a\":");
%!   assert (! done (s));
%!   [r, m] = read (s, 10);
%!   assert (r, {1234});
%!   assert (m, "");
%!   assert ([s.Line, s.Offset], [2, 2]);
%!   add (f, " 5}\n  x\n7\n");
%!   [r, m] = read (s, 10);
%!   assert (r{1}.values, {5});
%!   assert (! isempty (strfind (m, "at line 4, column 3")), m);
%!   assert (read (s, 10), {7});
%!   assert ([s.Line, s.Offset], [5, 20]);
%!   assert (done (s));
%!   close (s);
%!   ## Documents: a number at the text's end may go on; a cut one waits.
%!   put_over (f, "1 {\"a\"");
%!   s = ledgerstream (f, "Follow", true, "Lines", false, "Plain", true);
%!   [r, m] = read (s, 10);
%!   assert (r, {1});
%!   assert (m, "");
%!   add (f, ": 2} 3");
%!   assert (read (s, 10), {struct("a", 2)});
%!   add (f, "4 ");
%!   assert (read (s, 10), {34});
%!   ## A shrunk file is a fault still.
%!   put_over (f, "1");
%!   [r, m] = read (s, 10);
%!   assert (! isempty (strfind (m, "has shrunk")), m);
%!   assert (done (s));
%!   ## gzip data whose member is not ended yet waits for the rest.
%!   b = gzip_of ({1; 2; 3});
%!   put_over (f, b(1:15));
%!   s = ledgerstream (f, "Follow", true);
%!   [r, m] = read (s, 10);
%!   assert (m, "");
%!   assert (done (s));
%!   add (f, b(16:end));
%!   [r2, m] = read (s, 10);
%!   assert (m, "");
%!   assert ([r; r2], {1; 2; 3});
%!   assert (done (s));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## A read, done or close from within a read of the same stream (a
## makeValidName that calls back) is refused; the read goes on, and the
## stream stays whole.  A callback that fails leaves the records unread.
%!test
%! dir = tempname ();
%! mkdir (fullfile (dir, "+matlab", "+lang"));
%! fid = fopen (fullfile (dir, "+matlab", "+lang", "makeValidName.m"), "w");
%! fputs (fid, ["function name = makeValidName (name, varargin)\n" ...
%!              "  global ledger_callback ledger_seen\n" ...
%!              "  if (! isempty (ledger_callback))\n" ...
%!              "    try\n" ...
%!              "      ledger_callback ();\n" ...
%!              "    catch e\n" ...
%!              "      ledger_seen{end+1} = [e.identifier ' ' e.message];\n" ...
%!              "      if (strcmp (e.message, 'fail'))\n" ...
%!              "        rethrow (e);\n" ...
%!              "      endif\n" ...
%!              "    end_try_catch\n" ...
%!              "  endif\n" ...
%!              "  name = strrep (name, ' ', '_');\n" ...
%!              "endfunction\n"]);
%! fclose (fid);
%! global ledger_callback ledger_seen
%! addpath (dir);
%! unwind_protect
%!   refused = "ledgerkit:io ledgerstream: the stream is being read.";
%!   ## {callback of the stream S, what it raises}
%!   cases = {
%!     @(s) read (s, 1),                    refused
%!     @(s) close (s),                      refused
%!     @(s) done (s),                       refused
%!     @(s) error ("fail"),                 " fail"
%!   };
%!   for i = 1:rows (cases)
%!     ## Keys of their own: a name once made is kept, not made again.
%!     f = put (sprintf ("{\"k%d %d\": %d}\n", [repmat(i, 1, 50); 1:50; 1:50]));
%!     s = ledgerstream (f, "Plain", true, "makeValidName", true);
%!     ledger_seen = {};
%!     ledger_callback = @() cases{i, 1} (s);
%!     if (strcmp (cases{i, 2}, " fail"))
%!       ## The error leaves every record unread.
%!       try
%!         read (s, 3);
%!         error ("no error");
%!       catch e
%!         assert (e.message, "fail");
%!       end_try_catch
%!       ledger_callback = [];
%!     endif
%!     r = read (s, 100);
%!     ledger_callback = [];
%!     assert (numel (r), 50);
%!     assert (r{50}.(sprintf ("k%d_50", i)), 50);
%!     if (isempty (cases{i, 2}))
%!       assert (ledger_seen, {});
%!     else
%!       assert (unique (ledger_seen), cases(i, 2));
%!     endif
%!     assert (done (s));
%!     close (s);
%!     delete (f);
%!   endfor
%! unwind_protect_cleanup
%!   rmpath (dir);
%!   clear -global ledger_callback ledger_seen
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect

## ledgerstream () is a usage error that leaves the class usable, on its
## first use in an interpreter.
%!test
%! f = put ("1\n");
%! unwind_protect
%!   ## The class by its file: Octave 6's which does not give a class's file.
%!   dirs = unique ({fileparts(file_in_loadpath ("ledgerstream.m")), fileparts(which ("__ledgerstream__"))});
%!   code = sprintf (["addpath (%s); try, ledgerstream (); catch e, disp (e.identifier); end; " ...
%!                    "s = ledgerstream ('%s'); disp (read (s, 5){1}); close (s);"], ...
%!                   strjoin (strcat ("'", dirs, "'"), ", "), f);
%!   [status, out] = system (sprintf ("'%s' -q --eval \"%s\" 2>&1", ...
%!                                    fullfile (OCTAVE_HOME (), "bin", "octave-cli"), code));
%!   assert (status, 0, out);
%!   ## What the interpreter may say of itself at exit is not ours.
%!   out = strsplit (strtrim (out), "\n");
%!   out = out(! strncmp (out, "error: ignoring", 15));
%!   assert (strtrim (out), {"Octave:invalid-fun-call", "1"});
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## "Select" at a damaged end: the query picks from the whole records before
## the fault, and the fault is given or raised as without it.
%!test
%! bytes = [gzip_of({struct("a", 1); struct("a", 2)}), "{\"a\":3}\n"];
%! f = put (bytes, ".jsonl.gz");
%! unwind_protect
%!   [whole, m0] = loadledger (f, "Lines", true);
%!   assert (! isempty (m0));
%!   for plain = [false, true]
%!     [v, m] = loadledger (f, "Lines", true, "Select", "$[*].a", "Plain", plain);
%!     assert (m, m0);
%!     want = ledgerquery (whole, "$[*].a");
%!     if (plain)
%!       want = ledgerplain (want);
%!     endif
%!     assert (isequal (v, want));
%!   endfor
%!   try
%!     loadledger (f, "Lines", true, "Select", "$[*].a");
%!     error ("the damaged end was not raised");
%!   catch err
%!     assert (err.identifier, "ledgerkit:io");
%!     assert (err.message, m0);
%!   end_try_catch
%!   for n = [1, 1000]
%!     [recs, msgs] = read_to_done (f, n, "Select", "$[*].a");
%!     assert (isequal (recs, {1; 2}));
%!     assert (msgs, {strrep(m0, "loadledger:", "ledgerstream:")});
%!   endfor
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
