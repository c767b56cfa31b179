## Reads with "Select" against their reference: ledgerdecode (TEXT,
## "Select", Q) must be exactly ledgerquery (ledgerdecode (TEXT), Q), and
## with "Plain" ledgerplain of that, on the bench documents where they are,
## on seeded random documents and queries, and on faults; every pointer
## ledgerquery gives leads ledgerget to its value.

## The same value: class, size, every element, and the text it is written
## as (which tells the classes of numbers apart).
%!function same (a, b, where)
%!  if (! strcmp (class (a), class (b)) || ! isequaln (a, b)
%!      || ! strcmp (ledgerencode (a), ledgerencode (b)))
%!    error ("%s: the values differ", where);
%!  endif
%!endfunction

## TEXT read with "Select", Q and the options given, against the whole read.
%!function check (text, q, varargin)
%!  [t, m1, w1] = ledgerdecode (text, varargin{:});
%!  [v, m2, w2] = ledgerdecode (text, "Select", q, varargin{:});
%!  [p, m3, w3] = ledgerdecode (text, "Select", q, "Plain", true, varargin{:});
%!  where = sprintf ("%s on %s", q, text(1:min (end, 50)));
%!  if (! strcmp (m1, m2) || ! strcmp (m1, m3) || ! isequal (w1, w2, w3))
%!    error ("%s: faults '%s', '%s', '%s'", where, m1, m2, m3);
%!  endif
%!  if (isempty (m1))
%!    [want, pointers] = ledgerquery (t, q);
%!    same (v, want, where);
%!    same (p, ledgerplain (want), [where " (Plain)"]);
%!    ## A pointer names the last of members with the same key, as ledgerget
%!    ## reads it: looked at where no key is given twice.
%!    if (numel (text) < 10000)
%!      [~, all] = ledgerquery (t, "$..*");
%!      if (numel (unique (all)) < numel (all))
%!        pointers = {};
%!      endif
%!    endif
%!    for i = unique ([1:min(numel (pointers), 10), numel(pointers)])(1:min (end, numel (pointers)))
%!      same (ledgerget (t, pointers{i}), want{i}, [where " " pointers{i}]);
%!    endfor
%!  endif
%!endfunction

## Seeded random JSON text, with keys from a few names.
%!function s = random_text (depth)
%!  r = randi (10);
%!  if (depth <= 0 || r <= 4)
%!    s = {"0", "1", "2", "-3.5", "9007199254740993", "null", "true", "false", ...
%!         '"x"', '"abc"', '"a\"b"', "[]", "{}"}{randi (13)};
%!  elseif (r <= 7)
%!    n = randi ([0 5]);
%!    parts = arrayfun (@(k) random_text (depth - 1), 1:n, "UniformOutput", false);
%!    s = ["[" strjoin(parts, ",") "]"];
%!  else
%!    n = randi ([0 4]);
%!    parts = cell (1, n);
%!    for k = 1:n
%!      parts{k} = sprintf ('"%s":%s', {"a", "b", "c", "a b", "\\u00e9"}{randi (5)}, ...
%!                          random_text (depth - 1));
%!    endfor
%!    s = ["{" strjoin(parts, ",") "}"];
%!  endif
%!endfunction

## Seeded random queries over the names NAMES: every kind of selector and
## segment, filters that look below the node, at the root, and call the
## functions.
%!function q = random_query (names, descend = true)
%!  q = "$";
%!  filters = {"@.a", "@.a == 1", "@.b > 1", "@ == 'x'", "length(@) > 1", "!@.c", ...
%!             "@.a && @.b", "@[0] == 1", "@.a || @[1]", "count(@.*) >= 2", ...
%!             "@.a == $[0]", "$.a", "match(@.b, 'a.*')", "search(@, 'b')", ...
%!             "value(@..a) == 1", "@.a.b == null", "@ == true", "@[-1] < 2"};
%!  for k = 1:randi ([1 4])
%!    name = names{randi (numel (names))};
%!    if (isempty (regexp (name, '^[A-Za-z_][A-Za-z0-9_]*$', "once")))
%!      name = ["['" name "']"];
%!    else
%!      name = ["." name];
%!    endif
%!    r = randi (ifelse_ (descend, 14, 11));
%!    if (r <= 3)
%!      q = [q name];
%!    elseif (r == 4)
%!      q = sprintf ("%s['%s','%s']", q, names{randi (numel (names))}, names{randi (numel (names))});
%!    elseif (r == 5)
%!      q = [q ".*"];
%!    elseif (r <= 7)
%!      q = sprintf ("%s[%d]", q, randi ([-3 4]));
%!    elseif (r == 8)
%!      q = sprintf ("%s[%d,%d]", q, randi ([-2 3]), randi ([0 3]));
%!    elseif (r == 9)
%!      bounds = {"", "0", "1", "-1", "3", "-2"};
%!      steps = {"", ":1", ":2", ":-1", ":0", ":-2"};
%!      q = sprintf ("%s[%s:%s%s]", q, bounds{randi (6)}, bounds{randi (6)}, steps{randi (6)});
%!    elseif (r <= 11)
%!      q = sprintf ("%s[?%s]", q, filters{randi (numel (filters))});
%!    elseif (r == 12)
%!      q = [q ".." regexprep(name, '^\.', '')];
%!    elseif (r == 13)
%!      q = sprintf ("%s..[%d]", q, randi ([-1 1]));
%!    else
%!      q = [q "..*"];
%!    endif
%!  endfor
%!endfunction

%!function r = ifelse_ (c, a, b)
%!  if (c)
%!    r = a;
%!  else
%!    r = b;
%!  endif
%!endfunction

## The selectors, segments and filters one by one on a small document.
%!test
%! doc = ['{"store": {"book": [{"title": "A", "price": 8.95}, {"title": "B", ' ...
%!        '"price": 12.99, "isbn": "1"}, {"title": "C", "price": 8.99, "x": [1, 2, 3]}], ' ...
%!        '"bicycle": {"color": "red", "price": 19.95}}, "z": [1, 2, 3, 4, 5], "d": 1, "d": 2}'];
%! qs = {"$", "$.store", "$.store.book[0].title", "$.store.book[-1].x[-2]", ...
%!       "$.z[1:3]", "$.z[::-1]", "$.z[-2:]", "$.z[:-3:2]", "$.z[5]", "$.z[-6]", ...
%!       "$.z[0,4,0]", "$.z[1:0]", "$.z[::0]", "$.store.*", "$.store.book[*].price", ...
%!       "$..title", "$..price", "$..[0]", "$..*", "$.store..color", ...
%!       "$.store.book[?@.price < 10].title", "$.store.book[?@.isbn].title", ...
%!       "$.store.book[?!@.isbn]", "$.store.book[?length(@.title) == 1 && @.price > 9]", ...
%!       "$.z[?@ > $.d]", "$.store.book[?count(@.*) > 2].title", ...
%!       "$.store.book[?match(@.title, '[AC]')].price", "$.d", "$['d', 'z'][0]", ...
%!       "$.nothing", "$.z.a", "$.store.book.title", "$[0]"};
%! for i = 1:numel (qs)
%!   check (doc, qs{i});
%! endfor

## JSON Lines: the query runs over the array of the records.
%!test
%! text = sprintf ('{"level":"error","msg":"a"}\n{"level":"info","msg":"b"}\n\n[1,2]\n{"level":"error","msg":"c","ts":3}\n');
%! for q = {"$[*].msg", "$[?@.level == 'error'].msg", "$[1]", "$[-1].ts", "$[3][0]", "$..msg", "$[0:2].level"}
%!   check (text, q{1}, "Lines", true);
%! endfor
%! assert (ledgerdecode (text, "Lines", true, "Select", "$[?@.level == 'error'].msg",
%!                       "Plain", true), {"a"; "c"});
%! assert (ledgerdecode (text, "Lines", true, "Select", "$[*].ts", "Plain", true), 3);

## The other options work with "Select" as without it; faults are found
## wherever they are, also in what is skipped.
%!test
%! check ("[1, // one\n {\"a\": [2,]}, NaN]", "$[1].a", "Comments", true,
%!        "TrailingCommas", true, "InfNaN", true);
%! check ('[1, 9007199254740993, 3]', "$[*]", "Integers", true);
%! check ('[[[[1]]], 2]', "$[1]", "MaxDepth", 3);
%! check ('[[[[1]]], 2]', "$[1]", "MaxDepth", 4);
%! bad = {"[1 2]", '{"a": 1, "b": [1, 2,]}', '{"a": 1, "b": [tru]}', "[1, 2] 3", ...
%!        "", "[\n {\"a\": [1, 2}\n]", '{"a": "\x"}', '[0, 01]', "[" };
%! for i = 1:numel (bad)
%!   check (bad{i}, "$.a");
%!   check (bad{i}, "$[0]");
%! endfor

## Seeded random documents and queries; ledgerquery of the whole read is
## the reference, and the selective read must never differ from it.
%!test
%! rand ("seed", 270);
%! names = {"a", "b", "c", "a b", "é", "x"};
%! queries = cell (1, 300);
%! for i = 1:numel (queries)
%!   queries{i} = random_query (names);
%! endfor
%! for i = 1:1000
%!   text = random_text (4);
%!   for k = 1:2
%!     check (text, queries{mod (2 * i + k, numel (queries)) + 1});
%!   endfor
%! endfor

## The bench documents, where they are, with sixty queries each made of
## their own member names (no descendant segments: those read the whole
## document, and their thousands of values would take the test's time).
%!test
%! dir = "/work/shared/bench-data";
%! files = {"canada.json", "citm_catalog.json", "twitter.json"};
%! if (! exist (fullfile (dir, files{1}), "file"))
%!   return;
%! endif
%! rand ("seed", 27);
%! for f = files
%!   text = fileread (fullfile (dir, f{1}));
%!   t = ledgerdecode (text);
%!   [~, pointers] = ledgerquery (t, "$..*");
%!   names = unique (regexprep (pointers(randperm (numel (pointers), 300)), '^.*/', ''));
%!   names = names(cellfun (@(n) ! isempty (n) && all (n > 32 & n < 127 & n != "'" & n != "\\" & n != "~"), names));
%!   for k = 1:60
%!     q = random_query (names, false);
%!     [want, pointers] = ledgerquery (t, q);
%!     same (ledgerdecode (text, "Select", q), want, q);
%!     same (ledgerdecode (text, "Select", q, "Plain", true), ledgerplain (want), q);
%!     for i = unique ([1:min(numel (pointers), 5), numel(pointers)])(1:min (end, numel (pointers)))
%!       same (ledgerget (t, pointers{i}), want{i}, [q " " pointers{i}]);
%!     endfor
%!   endfor
%! endfor

## Streams: the query runs over the array of all the records, counted
## across batches of every size; queries that need the whole file at once
## are refused.
%!test
%! f = [tempname() ".jsonl"];
%! fid = fopen (f, "w");
%! for i = 1:25
%!   fprintf (fid, '{"ts":%d,"level":"%s","msg":"m%d","user":{"name":"u%d"}}\n', i, ...
%!            {"info", "error"}{mod(i, 2) + 1}, i, i);
%!   if (mod (i, 7) == 0)
%!     fprintf (fid, "\n[%d, {\"ts\": 0}]\n", i);
%!   endif
%! endfor
%! fclose (fid);
%! unwind_protect
%!   all = loadledger (f, "Lines", true);
%!   qs = {"$[*].user.name", "$[?@.level == 'error'].msg", "$[10]", "$[3:17:4].ts", ...
%!         "$[*]['ts','level']", "$[?@.ts > 20 || @[0] == 14]", "$[30]", "$[5:]", "$.a", "$[*][1].ts"};
%!   for q = qs
%!     want = ledgerquery (all, q{1});
%!     same (loadledger (f, "Lines", true, "Select", q{1}), want, q{1});
%!     for n = [1 3 7 100]
%!       s = ledgerstream (f, "Select", q{1});
%!       got = cell (0, 1);
%!       while (! done (s))
%!         got = [got; read(s, n)];
%!       endwhile
%!       close (s);
%!       same (got, want, sprintf ("%s, %d at a time", q{1}, n));
%!     endfor
%!     s = ledgerstream (f, "Select", q{1}, "Plain", true);
%!     same (read (s, 100), ledgerplain (want), [q{1} " (Plain)"]);
%!     close (s);
%!   endfor
%!   for q = {"$", "$..ts", "$[-1]", "$[?@.ts == $[0].ts]", "$[::-1]", "$[0,2]", "$[-3:]"}
%!     try
%!       s = ledgerstream (f, "Select", q{1});
%!       close (s);
%!       error ("'%s' was not refused", q{1});
%!     catch err
%!       assert (err.identifier, "ledgerkit:query");
%!       assert (err.message, ["ledgerstream: the query '" q{1} "' needs the whole file at once (the root; at its start '..', a list of selectors or a position from the end; '$' in a filter): read the file with loadledger to ask it"]);
%!     end_try_catch
%!   endfor
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## Streams whose query is a plain chain (after the records' selector only
## names and indices) have a path of their own, which makes each record's
## selected values as it reads it: against ledgerquery of the whole file,
## on seeded random records (members repeated or missing, records that are
## not objects), in each form of records, in batches of every size.
%!test
%! rand ("seed", 4711);
%! f = [tempname() ".json"];
%! sel = {"'a'", "'b'", "'c'", "'a b'", "0", "1", "2"};
%! unwind_protect
%!   for trial = 1:40
%!     recs = arrayfun (@(k) random_text (3), 1:randi ([1 25]), "UniformOutput", false);
%!     recs{randi (numel (recs))} = '{"a":{"b":1,"a":[5]},"c":2,"a":{"c":[3,4]},"b":"x"}';
%!     all = ledgerdecode (["[" strjoin(recs, ",") "]"]);
%!     q = ["$" {"[*]", "[0]", "[2]", "[1:5]", "[::2]", "[3:]", ".*"}{randi (7)}];
%!     for k = 1:randi ([0 3])
%!       q = [q "[" strjoin(sel(randi (numel (sel), 1, randi (3))), ",") "]"];
%!     endfor
%!     want = ledgerquery (all, q);
%!     forms = {{"Lines", true}, strjoin(recs, "\n"); {"Array", true}, ["[" strjoin(recs, ",\n") "]"];
%!              {"Lines", false}, strjoin(recs, " ")};
%!     for i = 1:rows (forms)
%!       fid = fopen (f, "w");
%!       fputs (fid, forms{i, 2});
%!       fclose (fid);
%!       for n = [1 2 3 1000]
%!         s = ledgerstream (f, "Select", q, forms{i, 1}{:});
%!         got = cell (0, 1);
%!         while (! done (s))
%!           got = [got; read(s, n)];
%!         endwhile
%!         close (s);
%!         same (got, want, sprintf ("%s, %s, %d at a time", q, forms{i, 1}{:}, n));
%!       endfor
%!       s = ledgerstream (f, "Select", q, "Plain", true, forms{i, 1}{:});
%!       same (read (s, 1000), ledgerplain (want), [q " (Plain)"]);
%!       close (s);
%!     endfor
%!   endfor
%!   ## A bad record: a read that raises it gives and consumes nothing, one
%!   ## that reports it gives the records before it and goes on after it.
%!   fid = fopen (f, "w");
%!   fprintf (fid, '{"a":1,"b":2}\n{"a":3}\n{"a":[4}\n{"b":5,"a":6}\n');
%!   fclose (fid);
%!   s = ledgerstream (f, "Select", "$[*]['a','b']");
%!   assert (read (s, 1), {1; 2});
%!   fail ("read (s, 5)", "line 3");
%!   fail ("read (s, 5)", "line 3");
%!   [v, err] = read (s, 5);
%!   assert (v, {3});
%!   assert (regexp (err, "missing ',' or ']' in an array at line 3, column 8\\.$"));
%!   assert (read (s, 5), {6; 5});
%!   assert (done (s));
%!   close (s);
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## A chain's selected texts, made once each where short: words repeated
## and distinct past the table's size, empty, escaped, long, in batches and
## from one stream to the next, as the whole read gives them.
%!test
%! f = [tempname() ".jsonl"];
%! words = [{"", "info", "a\\nb", repmat("w", 1, 32), repmat("v", 1, 33)}, ...
%!          arrayfun(@(k) sprintf ("u%d", k), 1:5000, "UniformOutput", false)];
%! k = [1:5, 6:5005, 1:5, 6:2:5005];
%! recs = arrayfun (@(j) sprintf ('{"ts":%d,"level":"%s","x":"%s"}', j, words{j}, words{j}), ...
%!                  k, "UniformOutput", false);
%! unwind_protect
%!   fid = fopen (f, "w");
%!   fputs (fid, strjoin (recs, "\n"));
%!   fclose (fid);
%!   want = ledgerquery (loadledger (f, "Lines", true), "$[*]['level','x']");
%!   for plain = [false true]
%!     for pass = 1:2
%!       s = ledgerstream (f, "Select", "$[*]['level','x']", "Plain", plain);
%!       got = cell (0, 1);
%!       while (! done (s))
%!         got = [got; read(s, 777)];
%!       endwhile
%!       close (s);
%!       if (plain)
%!         same (got, ledgerplain (want), sprintf ("words, Plain, pass %d", pass));
%!       else
%!         same (got, want, sprintf ("words, pass %d", pass));
%!       endif
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   delete (f);
%! end_unwind_protect

## Faults of the query and of the option, before anything is read.
%!error <ledgerdecode: the value of 'Select' must be a query, a character row> ledgerdecode ("[]", "Select", 1)
%!error <ledgerdecode: an expression is missing at column 6> ledgerdecode ("[]", "Select", "$.a[?")
%!error <loadledger: an expression is missing at column 6> loadledger ("/nonexistent", "Select", "$.a[?")
%!error <ledgerdecode: the options 'makeValidName', 'ReplacementStyle' and 'Prefix' cannot be used with 'Select'> ledgerdecode ("[]", "Select", "$", "Plain", true, "makeValidName", true)
%!error <ledgerstream: an expression is missing at column 6> ledgerstream ("/dev/null", "Select", "$.a[?")
