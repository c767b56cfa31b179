## ledgerstream against loadledger, the oracle: the same records from the
## same file in every form and batch size; faults, gzip and appending.

%!function f = put (bytes, ext = ".json")
%!  f = [tempname() ext];
%!  fid = fopen (f, "w");
%!  fwrite (fid, bytes, "uint8");
%!  fclose (fid);
%!endfunction
%!function b = bytes_of (f)
%!  fid = fopen (f, "r");
%!  b = fread (fid, [1, Inf], "uint8=>char");
%!  fclose (fid);
%!endfunction
## Every record of F in batches of N; the lines and offsets of each.
%!function [recs, line, offset] = stream_all (f, n, varargin)
%!  s = ledgerstream (f, varargin{:});
%!  recs = line = offset = {};
%!  while (! done (s))
%!    r = read (s, n);
%!    assert (size (r, 2), 1);
%!    assert (numel (r) <= n);
%!    recs{end+1} = r;
%!    line{end+1} = s.Line;
%!    offset{end+1} = s.Offset;
%!  endwhile
%!  recs = vertcat (cell (0, 1), recs{:});
%!  line = vertcat (zeros (0, 1), line{:});
%!  offset = vertcat (zeros (0, 1), offset{:});
%!  assert (read (s, n), cell (0, 1));
%!endfunction

## JSON Lines: the records loadledger reads, whatever the batch size; each
## record's line and offset name where its text starts.
## {bytes, options}
%!test
%! cases = {
%!   "{\"a\":1}\n[1,2]\n\"x\"\n",                {}
%!   "\n\n1\n\n  \n2\n\n",                        {}
%!   "1\r\n[2, 3]\r\n\r\n{\"k\":null}\r\n",      {}
%!   "1\n2\n{\"last\":true}",                    {}
%!   ["\xEF\xBB\xBF" "1\n2"],                     {}
%!   "// head\n1 // one\n/* c */ [2]\n",          {"Comments", true}
%!   "[1,]\n{\"a\":NaN,}\n",                      {"TrailingCommas", true, "InfNaN", true}
%!   "",                                           {}
%!   "\"\xC3\xA9\"\n\"\\u00e9\"\n",               {}
%! };
%! for i = 1:rows (cases)
%!   f = put (cases{i, 1});
%!   unwind_protect
%!     want = loadledger (f, "Lines", true, cases{i, 2}{:});
%!     text = bytes_of (f);
%!     for n = [1 2 1000]
%!       [got, line, offset] = stream_all (f, n, cases{i, 2}{:});
%!       assert (isequaln (got, want), "case %d, batches of %d", i, n);
%!       lf = [0, find(text == "\n")];
%!       for k = 1:numel (got)
%!         assert (lf(line(k)) <= offset(k) && (line(k) == numel (lf) || offset(k) < lf(line(k) + 1)));
%!         assert (! any (text(offset(k) + 1) == " \t\r\n"));
%!       endfor
%!     endfor
%!   unwind_protect_cleanup
%!     delete (f);
%!   end_unwind_protect
%! endfor

## The elements of one array, and documents one after another, are the
## values loadledger reads.
%!test
%! f = put ("  [ {\"a\": [1, {\"b\": \"]\"}]},\n 2 , \"x,]\" ,\n[[], {}], null\n]  \n");
%! unwind_protect
%!   want = loadledger (f);
%!   for n = [1 3 100]
%!     [got, line, offset] = stream_all (f, n, "Array", true);
%!     assert (isequaln (got, want));
%!     assert (line', [1 2 2 3 3]);
%!     assert (offset', [4 29 33 41 51]);
%!   endfor
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
%! f = put ("[1, 2, /* c */ ] // end", ".json");
%! unwind_protect
%!   assert (stream_all (f, 1, "Array", true, "Comments", true, "TrailingCommas", true), {1; 2});
%!   assert (stream_all (put ("[]"), 5, "Array", true), cell (0, 1));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
%! f = put ("{\"a\":\n 1}[2]\"x\" 3\n\n{\"b\": [true, null]}\n4");
%! unwind_protect
%!   [got, line] = stream_all (f, 2, "Lines", false);
%!   assert (isequaln (got, loadledger (put ("[{\"a\":1},[2],\"x\",3,{\"b\":[true,null]},4]"))));
%!   assert (line', [1 2 2 2 4 5]);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## "Plain" reads each record straight from the text as the ordinary value
## that ledgerplain makes of its tree (the oracle), in every form.
## {bytes, options}
%!test
%! recs = {"{\"a\":[1,2],\"b\":{\"c\":null,\"c\":\"x\"}}", "[1,\"x\",true]", "[[1,2],[3,4]]", ...
%!         "[{\"k\":1},{\"k\":2}]", "[{\"k\":1},{\"j\":2}]", "18446744073709551615", ...
%!         "[-9223372036854775808]", "[true,false]", "[1,null]", "{}", "[]", "null", ...
%!         "\"\\u00e9\"", "[[[1],[2]],[[3],[4]]]", "{\"a b\":1}", "[[],{}]", "2.5e-300"};
%! cases = {
%!   [strjoin(recs, "\n") "\n"],                  {}
%!   ["[" strjoin(recs, ",\n") "]"],              {"Array", true}
%!   strjoin(recs, " "),                          {"Lines", false}
%!   "[1,NaN,]\n{\"a\":[Infinity,-1],}\n",     {"InfNaN", true, "TrailingCommas", true}
%! };
%! for i = 1:rows (cases)
%!   f = put (cases{i, 1});
%!   unwind_protect
%!     trees = stream_all (f, 1000, cases{i, 2}{:});
%!     want = cellfun (@ledgerplain, trees, "UniformOutput", false);
%!     for n = [1 3 1000]
%!       [got, line, offset] = stream_all (f, n, "Plain", true, cases{i, 2}{:});
%!       [~, tline, toffset] = stream_all (f, n, cases{i, 2}{:});
%!       assert (numel (got), numel (want));
%!       for k = 1:numel (want)
%!         assert (strcmp (class (got{k}), class (want{k})), "case %d, record %d", i, k);
%!         assert (isequaln (got{k}, want{k}), "case %d, record %d", i, k);
%!       endfor
%!       assert ([line, offset], [tline, toffset]);
%!     endfor
%!   unwind_protect_cleanup
%!     delete (f);
%!   end_unwind_protect
%! endfor
%! ## Field names made valid as loadledger makes them.
%! f = put ("{\"a b\":1,\"1x\":2}\n{\"a-b\":[{\"c d\":1}]}\n");
%! unwind_protect
%!   opts = {"Plain", true, "makeValidName", true, "ReplacementStyle", "hex", "Prefix", "p"};
%!   assert (stream_all (f, 1, opts{:}), loadledger (f, "Lines", true, opts{:}));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
%! ## Faults alike.
%! f = put ("[1]\n[2 3]\n");
%! unwind_protect
%!   [r, m] = read (ledgerstream (f, "Plain", true), 5);
%!   [rt, mt] = read (ledgerstream (f), 5);
%!   assert (r, {1});
%!   assert (m, mt);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## A bad record: raised with loadledger's message and place, nothing
## consumed; with two outputs the records before it, and the next read goes
## on after it.
%!test
%! f = put ("1\n2\n[3 4]\n5\n6\n");
%! unwind_protect
%!   s = ledgerstream (f);
%!   assert (read (s, 1), {1});
%!   [~, m] = loadledger (f, "Lines", true);
%!   place = regexp (m, "missing .*$", "match", "once");
%!   try
%!     read (s, 10);
%!     error ("no error");
%!   catch e
%!     assert (e.identifier, "ledgerkit:parse");
%!     assert (e.message, ["ledgerstream: " f ": " place]);
%!   end_try_catch
%!   [r, m2] = read (s, 10);
%!   assert (r, {2});
%!   assert (m2, ["ledgerstream: " f ": " place]);
%!   [r, m2] = read (s, 10);
%!   assert (r, {5; 6});
%!   assert (m2, "");
%!   assert (s.Line', [4 5]);
%!   assert (done (s));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
%! ## In an array the next element follows the bad one.
%! f = put ("[1, [2 3], {\"a\": 4}, 5]");
%! unwind_protect
%!   s = ledgerstream (f, "Array", true);
%!   [r, m] = read (s, 10);
%!   assert (r, {1});
%!   assert (m, ["ledgerstream: " f ": missing ',' or ']' in an array at line 1, column 8."]);
%!   [r, m] = read (s, 10);
%!   assert (numel (r), 2);
%!   assert (r{2}, 5);
%!   assert (m, "");
%!   assert (done (s));
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## Documents one after another: after a bad one the next read goes on at
## the first line after its start that starts, in its first column, with
## what can start a document (the fault's own place when it is one), so
## that no document is lost or read twice (a line that cannot start one
## belongs to the bad one).  {bytes, the good documents as
## one array, their lines, how many faults}
%!function [recs, lines, msgs] = read_through (f, n, varargin)
%!  s = ledgerstream (f, varargin{:});
%!  recs = cell (0, 1);
%!  lines = zeros (0, 1);
%!  msgs = {};
%!  for guard = 1:100
%!    if (done (s))
%!      break;
%!    endif
%!    [r, m] = read (s, n);
%!    recs = [recs; r];
%!    lines = [lines; s.Line];
%!    if (! isempty (m))
%!      msgs{end+1} = m;
%!    endif
%!  endfor
%!  assert (done (s));
%!endfunction
%!test
%! cases = {
%!   "{\"a\":1\n{\"b\":2}\n3\n",                        "[{\"b\":2},3]",  [2; 3],  1
%!   "{\n  \"a\": 1\n  \"b\": 2\n}\n{\"c\": 3}\n[4]\n",  "[{\"c\":3},[4]]", [5; 6], 1
%!   "1 x 2\n3\n",                                     "[1,3]",           [1; 2],  1
%!   "[1, 2\n[3]\n  {\"d\": 4}\n",                      "[[3],{\"d\":4}]", [2; 3], 1
%!   "{\"a\": \"x\n{\"b\":1}\n",                         "[{\"b\":1}]",    2,       1
%!   "1\n{\"a\" 2}\n",                                  "[1]",             1,       1
%!   "1}\n2\n{\"a\":1}{\"b\"}\n[3,\n4]\n",               "[2,{\"a\":1},[3,4]]", [2; 3; 4], 2
%!   "x\ny\n",                                        "[]",              zeros(0, 1), 1
%!   "1\n// no comments\n2\n",                         "[1,2]",           [1; 3],  1
%! };
%! for i = 1:rows (cases)
%!   f = put (cases{i, 1});
%!   unwind_protect
%!     for n = [1 2 100]
%!       [recs, lines, msgs] = read_through (f, n, "Lines", false);
%!       assert (isequal (recs, ledgerdecode (cases{i, 2})), "case %d, batches of %d", i, n);
%!       assert (lines, cases{i, 3});
%!       assert (numel (msgs) == cases{i, 4}, "case %d: %d faults", i, numel (msgs));
%!       assert (all (strncmp (msgs, ["ledgerstream: " f ": "], numel (f) + 16)));
%!     endfor
%!   unwind_protect_cleanup
%!     delete (f);
%!   end_unwind_protect
%! endfor

## A text in another encoding: named, and the stream at its end, in every
## form.
%!test
%! f = put (char ([255 254 double("1") 0 10 0]));
%! unwind_protect
%!   for form = {{}, {"Lines", false}, {"Array", true}}
%!     s = ledgerstream (f, form{1}{:});
%!     [r, m] = read (s, 5);
%!     assert (isempty (r));
%!     assert (! isempty (strfind (m, "UTF-16LE")), m);
%!     assert (done (s));
%!   endfor
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## A last record cut short is named so, and ends the stream; in a file
## followed as it is written it stays unread, and is read once whole.
%!test
%! f = put ("1\n{\"a\": [1, 2");
%! unwind_protect
%!   s = ledgerstream (f);
%!   [r, m] = read (s, 10);
%!   assert (r, {1});
%!   assert (m, ["ledgerstream: " f ": the last record is cut short: the text ends inside it at line 2, column 12."]);
%!   assert (done (s));
%!   s = ledgerstream (f, "Follow", true);
%!   [r, m] = read (s, 10);
%!   assert (r, {1});
%!   assert (m, "");
%!   fid = fopen (f, "a");
%!   fputs (fid, "]}\n");
%!   fclose (fid);
%!   r = read (s, 10);
%!   assert (r{1}.values, {{1; 2}});
%!   assert (done (s));
%!   for cut = {"tru", "\"ab", "-", "1.", "{\"a\"", "[1,", "\"\\u00"}
%!     f2 = put (["1\n" cut{1}]);
%!     s = ledgerstream (f2);
%!     try
%!       read (s, 2);
%!       error ("no error");
%!     catch e
%!       assert (e.identifier, "ledgerkit:parse");
%!       assert (! isempty (strfind (e.message, "cut short")), e.message);
%!     end_try_catch
%!     delete (f2);
%!   endfor
%!   f2 = put ("[1, 2");
%!   s = ledgerstream (f2, "Array", true);
%!   [r, m] = read (s, 10);
%!   assert (r, {1; 2}(1:numel (r)));
%!   assert (! isempty (strfind (m, "cut short")));
%!   delete (f2);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## Records that span the buffer's refills, and a long single line.
%!test
%! rec = ["{\"k\": \"" repmat("a", 1, 3000) "\", \"n\": [1, 2.5, true]}"];
%! f = put ([strjoin(repmat ({rec}, 1, 4000), "\n") "\n"]);
%! unwind_protect
%!   want = loadledger (f, "Lines", true);
%!   assert (isequal (stream_all (f, 999), want));
%!   g = put (["[" strjoin(repmat ({rec}, 1, 4000), ",") "]"]);
%!   assert (isequal (stream_all (g, 1000, "Array", true), want));
%!   h = put (strjoin (repmat ({rec}, 1, 4000), " "));
%!   assert (isequal (stream_all (h, 1000, "Lines", false), want));
%!   ## A fault's column counts from the start of its line, far back.
%!   bad = put (["[" strjoin(repmat ({rec}, 1, 3000), ",") ", x]"]);
%!   [~, m] = loadledger (bad);
%!   s = ledgerstream (bad, "Array", true);
%!   [r, m2] = read (s, 1e4);
%!   assert (numel (r), 3000);
%!   assert (regexp (m2, "at line.*$", "match", "once"), regexp (m, "at line.*$", "match", "once"));
%!   delete (g); delete (h); delete (bad);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## Many short CRLF records over more than one buffer, in batches that leave
## part of the buffer unread between reads: the same records, lines and
## offsets as the text says, and a fault's place as loadledger gives it.
%!test
%! n = 15000;
%! pad = arrayfun (@(i) repmat ("\xC3\xA9", 1, mod (i, 97)), 1:n, "UniformOutput", false);
%! recs = cellfun (@(i, p) sprintf ("{\"i\": %d, \"s\": \"%s\"}\r\n", i, p), num2cell (1:n), pad, "UniformOutput", false);
%! text = [recs{:}];
%! f = put (text);
%! bad = put ([text "{\"s\": \"\xC3\xA9\xC3\xA9\", x}\r\n7\r\n"]);
%! unwind_protect
%!   want = loadledger (f, "Lines", true);
%!   lf = [0, find(text == "\n")];
%!   [~, m] = loadledger (bad, "Lines", true);
%!   for b = [1 7 5000]
%!     [got, line, offset] = stream_all (f, b);
%!     ## The exact writer's texts are equal only for equal trees, and
%!     ## compare much faster.
%!     assert (strcmp (ledgerencode (got), ledgerencode (want)), "batches of %d", b);
%!     assert (line', 1:n);
%!     assert (offset', lf(1:n));
%!     s = ledgerstream (bad);
%!     k = 0;
%!     do
%!       [r, m2] = read (s, b);
%!       k += numel (r);
%!     until (! isempty (m2))
%!     assert (k, n);
%!     assert (strrep (m2, "ledgerstream:", "loadledger:"), m);
%!     assert (read (s, b), {7});
%!   endfor
%! unwind_protect_cleanup
%!   delete (f);
%!   delete (bad);
%! end_unwind_protect

## gzip: written for names in .gz, read by its magic bytes whatever the
## name, members appended one after another.
%!test
%! recs = {struct("keys", {{"a"}}, "values", {{1}}); {2; "x"}; "\xC3\xA9"};
%! f = [tempname() ".jsonl.gz"];
%! unwind_protect
%!   saveledger (recs, f, "Lines", true);
%!   b = bytes_of (f);
%!   assert (double (b(1:2)), [31 139]);
%!   assert (isequal (loadledger (f, "Lines", true), recs));
%!   assert (isequal (stream_all (f, 2), recs));
%!   saveledger ({5}, f, "Lines", true, "Append", true);
%!   assert (isequal (loadledger (f, "Lines", true), [recs; {5}]));
%!   assert (isequal (stream_all (f, 1), [recs; {5}]));
%!   g = put (b, ".json");
%!   assert (isequal (loadledger (g, "Lines", true), recs));
%!   delete (g);
%!   ## One document, pretty.
%!   saveledger (recs, f, "Pretty", true);
%!   assert (isequal (loadledger (f), recs));
%!   ## Damaged data is a fault of the file.
%!   g = put ([b(1:end-20) "junkjunkjunk"]);
%!   [t, m] = loadledger (g);
%!   assert (! isempty (strfind (m, "gzip data")), m);
%!   s = ledgerstream (g);
%!   [r, m] = read (s, 10);
%!   assert (! isempty (strfind (m, "gzip data")), m);
%!   delete (g);
%!   ## No read gets past damaged data: the stream is at its end, not stuck.
%!   g = put ("");
%!   assert (system (sprintf ("printf '1\\n2\\n' | gzip -c -n > '%s'", g)), 0);
%!   b = bytes_of (g);
%!   delete (g);
%!   g = put ([b(1:end-20) "junkjunkjunk"]);
%!   s = ledgerstream (g);
%!   [r, m] = read (s, 10);
%!   assert (! isempty (strfind (m, "gzip data is damaged")), m);
%!   assert (done (s));
%!   delete (g);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## Append: records added at the end, a line feed first where the file has
## none; a value that cannot be written leaves the file as it was.
%!test
%! f = put ("1\n2");
%! unwind_protect
%!   saveledger ({3; {4}}, f, "Lines", true, "Append", true);
%!   assert (bytes_of (f), "1\n2\n3.0\n[4.0]\n");
%!   before = bytes_of (f);
%!   try
%!     saveledger ({5; @sin}, f, "Lines", true, "Append", true);
%!     error ("no error");
%!   catch e
%!     assert (e.identifier, "ledgerkit:tree");
%!   end_try_catch
%!   assert (bytes_of (f), before);
%!   g = [tempname() ".jsonl"];
%!   saveledger ({1}, g, "Lines", true, "Append", true);
%!   assert (bytes_of (g), "1.0\n");
%!   delete (g);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
## Append to gzip: the text's last byte is looked at as in a plain file
## (in the last member with text, found from the end; the whole file when
## that fails), the line feed added as a member of its own; gzip data goes
## only to a gzip file and text only to one that is not.
## {the text's members, the text after appending {3}}
%!function f = gz (parts, pad = "")
%!  f = [tempname() ".jsonl.gz"];
%!  for i = 1:numel (parts)
%!    g = put (parts{i}, ".part");
%!    assert (system (sprintf ("gzip -c -n '%s' >> '%s'", g, f)), 0);
%!    delete (g);
%!  endfor
%!  if (! isempty (pad))
%!    fid = fopen (f, "a");
%!    fwrite (fid, pad);
%!    fclose (fid);
%!  endif
%!endfunction
%!function t = gunzip_text (f)
%!  [~, t] = system (sprintf ("gzip -dc '%s'", f));
%!endfunction
%!test
%! cases = {
%!   {"1\n2"},                 "1\n2\n3.0\n"
%!   {"1\n2\n"},              "1\n2\n3.0\n"
%!   {"1\n", "2"},             "1\n2\n3.0\n"
%!   {"1\n2", ""},             "1\n2\n3.0\n"
%!   {"1\n2", "", ""},         "1\n2\n3.0\n"
%!   {""},                     "3.0\n"
%!   {[repmat("[1.5]\n", 1, 2e5) "4"]}, [repmat("[1.5]\n", 1, 2e5) "4\n3.0\n"]
%! };
%! for i = 1:rows (cases)
%!   f = gz (cases{i, 1});
%!   unwind_protect
%!     saveledger ({3}, f, "Lines", true, "Append", true);
%!     assert (strcmp (gunzip_text (f), cases{i, 2}), "case %d", i);
%!     assert (isequal (stream_all (f, 7), loadledger (f, "Lines", true)));
%!   unwind_protect_cleanup
%!     delete (f);
%!   end_unwind_protect
%! endfor
%! ## Refused, the file as it was: gzip data to a file of text, text to a
%! ## gzip file, gzip data to one with bytes after its end.
%! f = put ("1\n", ".jsonl.gz");
%! g = gz ({"1\n"});
%! h = gz ({"1"}, char (zeros (1, 8)));
%! unwind_protect
%!   for c = {{f, f, "not gzip data"}, {g, [g ".jsonl"], "is gzip data"}, {h, h, "bytes after its end"}}
%!     [from, to, why] = c{1}{:};
%!     if (! strcmp (from, to))
%!       copyfile (from, to);
%!     endif
%!     before = bytes_of (to);
%!     try
%!       saveledger ({3}, to, "Lines", true, "Append", true);
%!       error ("no error");
%!     catch e
%!       assert (e.identifier, "ledgerkit:io");
%!       assert (! isempty (strfind (e.message, why)), e.message);
%!     end_try_catch
%!     assert (bytes_of (to), before);
%!   endfor
%! unwind_protect_cleanup
%!   delete (f); delete (g); delete (h); delete ([g ".jsonl"]);
%! end_unwind_protect
%!error <'Append' needs 'Lines'> saveledger (1, [tempname() ".json"], "Append", true)

## Arguments and a closed stream.
%!test
%! f = put ("1\n");
%! unwind_protect
%!   s = ledgerstream (f);
%!   n = __ledgerstream__ ("count");
%!   close (s);
%!   assert (__ledgerstream__ ("count"), n - 1);
%!   try
%!     read (s, 1);
%!     error ("no error");
%!   catch e
%!     assert (e.message, "ledgerstream: the stream is closed.");
%!   end_try_catch
%!   s = ledgerstream (f);
%!   clear s
%!   assert (__ledgerstream__ ("count"), n - 1);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
%!error <unable to open the file> ledgerstream ("/nonexistent/x.jsonl")
%!error <a device, not a file> ledgerstream ("/dev/zero")
%!error <unknown option 'Pretty'> ledgerstream ("/dev/null", "Pretty", true)
%!test
%! f = put ("{\"a\": 1}");
%! unwind_protect
%!   s = ledgerstream (f, "Array", true);
%!   [r, m] = read (s, 1);
%!   assert (m, ["ledgerstream: " f ": with the option Array the text must be one array at line 1, column 1."]);
%!   g = put ("[1] 2");
%!   s = ledgerstream (g, "Array", true);
%!   [r, m] = read (s, 5);
%!   assert (r, {1});
%!   assert (m, ["ledgerstream: " g ": unexpected text after the value at line 1, column 5."]);
%!   delete (g);
%!   s = ledgerstream (f);
%!   fail ("read (s, -1)", "N must be a whole number");
%!   fail ("read (s, 1.5)", "N must be a whole number");
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect
